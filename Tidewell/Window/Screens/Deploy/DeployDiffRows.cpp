#include "Tidewell/Window/Screens/Deploy/DeployDiffRows.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

DeployDiffRow row(std::string mark, std::string subject, std::string detail, bool loading = false) {
  DeployDiffRow made;
  made.mark = std::move(mark);
  made.subject = std::move(subject);
  made.detail = std::move(detail);
  made.loading = loading;
  return made;
}

DeployDiffRow versionRow(const DeployDiffInput& input) {
  const std::string subject = localized("pubspec.yaml version");
  const DeployPlanner::Plan* plan = input.plan;
  if (plan && plan->iosOverride) return row("=", subject, plan->version.before);
  if (!plan) return row(input.bump ? "~" : "=", subject, {}, true);
  if (!input.bump) return row("=", subject, plan->version.before);
  return row("~", subject, plan->version.before + " → " + plan->version.after);
}

}  // namespace

std::string iosUploadSummary(const std::string& laneId, bool uploadMetadata, bool uploadScreenshots) {
  if (laneId == "ios_testflight") return localized("upload via pilot (skip-wait)");
  if (laneId == "ios_metadata_only") {
    if (uploadMetadata && uploadScreenshots) return localized("listing metadata + screenshots (deliver)");
    if (uploadMetadata) return localized("listing metadata only (deliver)");
    if (uploadScreenshots) return localized("screenshots only (deliver)");
    return localized("nothing selected");
  }
  if (laneId == "ios_app_store") {
    if (uploadMetadata && uploadScreenshots) return localized("binary + metadata + screenshots (no submission)");
    if (uploadMetadata) return localized("binary + metadata (no submission, no screenshots)");
    if (uploadScreenshots) return localized("binary + screenshots (no submission, no metadata)");
    return localized("binary only (no metadata, no screenshots, no submission)");
  }
  if (laneId == "ios_promote_to_production") return localized("submit for review + auto release");
  return {};
}

std::vector<DeployDiffRow> deployDiffRows(const DeployDiffInput& input) {
  const bool android = input.platform == Platform::android;
  const bool loaded = input.plan != nullptr;
  std::vector<DeployDiffRow> rows;
  rows.push_back(versionRow(input));
  if (input.plan && input.plan->iosOverride) {
    const auto& identity = *input.plan->iosOverride;
    rows.push_back(row("+", localized("IPA build identity"),
                       identity.name + " (" + std::to_string(identity.build) + ")" + localized(" — env override")));
  }
  if (input.laneBuilds) {
    DeployDiffRow artefact = row("+", android ? "build/app/outputs/bundle/release/app-release.aab" : "build/ios/ipa/Runner.ipa",
                                 TW_L("rebuild", "Deploy diff row: the AAB/IPA is built again"));
    artefact.monospacedSubject = true;
    rows.push_back(std::move(artefact));
  }
  if (android && input.laneId != "metadata_only") rows.push_back(row("~", localized("Play Console track"), input.laneId));
  if (android && !loaded) {
    DeployDiffRow placeholder;
    placeholder.kind = DeployDiffRow::Kind::playVersionCodePlaceholder;
    placeholder.loading = true;
    rows.push_back(std::move(placeholder));
  } else if (android && input.playLiveVersionCode) {
    rows.push_back(row("=", localized("last AAB version code on Play"), std::to_string(*input.playLiveVersionCode)));
  }
  if (android) {
    rows.push_back(row("~", localized("metadata + images"),
                       input.selectionSummary ? *input.selectionSummary : localized("full subset"), !loaded));
  } else {
    rows.push_back(row("~", localized("App Store Connect"),
                       iosUploadSummary(input.laneId, input.uploadMetadata, input.uploadScreenshots)));
  }
  return rows;
}

}  // namespace tw
