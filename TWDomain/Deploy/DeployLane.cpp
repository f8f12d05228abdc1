#include "TWDomain/Deploy/DeployLane.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

using Severity = DeployLane::Severity;

bool DeployLane::takesSelection() const {
  return !id.starts_with("ios_") || id == "ios_metadata_only" || id == "ios_app_store";
}

const std::map<std::string, DeployLane>& DeployLane::byId() {
  static const std::map<std::string, DeployLane> table = [] {
    const DeployLane lanes[] = {
        {"metadata_only", TW_L("Metadata only", "Deploy lane: upload the store listing without a build"),
         TW_L("store listing + screenshots — no AAB rebuild", ""), Severity::info, false, false, false},
        {"internal", TW_L("Internal", "Play track: internal testing"), TW_L("build AAB → internal track (draft)", ""),
         Severity::warn, false, true, true},
        {"beta", TW_L("Beta", "Play track: open testing"), TW_L("build AAB → open testing track (draft)", ""),
         Severity::info, false, true, true},
        {"production", TW_L("Production", "Play track: production"),
         TW_L("build AAB → production (rollout % in the confirm sheet; a first release goes up as a draft)", ""),
         Severity::err, true, true, true},
        {"ios_metadata_only", TW_L("iOS — Metadata only", "Deploy lane: upload the App Store listing without a build"),
         TW_L("upload App Store listing + screenshots — no IPA rebuild", ""), Severity::info, false, false, false},
        {"ios_testflight", "TestFlight", TW_L("build IPA → TestFlight (processing takes 10–30 min)", ""), Severity::warn,
         false, true, true},
        {"ios_app_store", "iOS — App Store", TW_L("build IPA + upload metadata (no submission)", ""), Severity::info,
         false, true, true},
        {"ios_promote_to_production",
         TW_L("iOS — Submit for review", "Deploy lane: submit the App Store version for Apple's review"),
         TW_L("submit current draft to App Store with automatic release", ""), Severity::err, true, false, false},
    };
    std::map<std::string, DeployLane> byIdentifier;
    for (const DeployLane& lane : lanes) byIdentifier.emplace(lane.id, lane);
    return byIdentifier;
  }();
  return table;
}

std::optional<DeployLane> DeployLane::lane(std::string_view id) {
  const auto found = byId().find(std::string(id));
  if (found == byId().end()) return std::nullopt;
  return found->second;
}

const std::vector<std::string>& DeployLane::lanes(Platform platform) {
  static const std::vector<std::string> android{"metadata_only", "internal", "beta", "production"};
  static const std::vector<std::string> ios{"ios_metadata_only", "ios_testflight", "ios_app_store",
                                            "ios_promote_to_production"};
  return platform == Platform::ios ? ios : android;
}

std::string toString(Severity severity) {
  switch (severity) {
    case Severity::info: return "info";
    case Severity::warn: return "warn";
    case Severity::err: return "err";
  }
  return "info";
}

std::optional<Severity> laneSeverityFromString(std::string_view text) {
  if (text == "info") return Severity::info;
  if (text == "warn") return Severity::warn;
  if (text == "err") return Severity::err;
  return std::nullopt;
}

std::string toString(IosVersionChoice choice) {
  switch (choice) {
    case IosVersionChoice::pubspec: return "pubspec";
    case IosVersionChoice::matchAsc: return "matchAsc";
    case IosVersionChoice::custom: return "custom";
  }
  return "pubspec";
}

std::optional<IosVersionChoice> iosVersionChoiceFromString(std::string_view text) {
  if (text == "pubspec") return IosVersionChoice::pubspec;
  if (text == "matchAsc") return IosVersionChoice::matchAsc;
  if (text == "custom") return IosVersionChoice::custom;
  return std::nullopt;
}

std::optional<IosVersionChoice> iosVersionChoiceFromArgument(std::string_view text) {
  if (text == "match_asc") return IosVersionChoice::matchAsc;
  return iosVersionChoiceFromString(text);
}

}  // namespace tw
