#include "Tidewell/Window/Screens/Deploy/DeployUploadPreview.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/Deploy/DeploySelectionEdits.hpp"

namespace tw {

namespace {

using DeployInventoryBuilder::LocaleInventory;
namespace Edits = DeploySelectionEdits;

// The entries as staging reads them: an absent map selects everything, a locale missing from a
// present map selects nothing but its privacy URL.
LocaleTextSelection stagedText(const UploadSelection& selection, const std::string& locale) {
  if (!selection.text) return LocaleTextSelection{};
  const auto found = selection.text->find(locale);
  if (found != selection.text->end()) return found->second;
  return LocaleTextSelection{false, false, false, false, true, std::vector<std::string>{}};
}

LocaleImagesSelection stagedImages(const UploadSelection& selection, const std::string& locale) {
  if (!selection.images) return LocaleImagesSelection{};
  const auto found = selection.images->find(locale);
  if (found != selection.images->end()) return found->second;
  return LocaleImagesSelection{false, false, std::vector<std::string>{}, std::vector<std::string>{},
                               std::vector<std::string>{}};
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Changelog files on disk that the locale's own entry ticks.
int tickedChangelogs(const UploadSelection& selection, const LocaleInventory& locale) {
  const FileNameList list = stagedText(selection, locale.locale).changelogs;
  if (!list) return static_cast<int>(locale.changelogs.size());
  return static_cast<int>(std::count_if(locale.changelogs.begin(), locale.changelogs.end(),
                                        [&](const std::string& name) { return contains(*list, name); }));
}

std::string withIncluded(std::string part, int included) {
  if (included > 0) part += localized(" (+") + std::to_string(included) + localized(" unticked)");
  return part;
}

}  // namespace

std::string DeployUploadPreview::trackLabel(const std::string& laneID) {
  if (laneID == "metadata_only") return localized("listing only (no track)");
  if (laneID == "internal") return TW_L("internal", "Play track");
  if (laneID == "beta") return TW_L("beta", "Play track");
  return TW_L("production", "Play track");
}

std::string DeployUploadPreview::trackLine() const {
  std::string line = localized("Track: ") + trackLabel(laneID);
  if (rolloutPct) line += localized(" · Rollout: ") + std::to_string(*rolloutPct) + "%";
  return line;
}

std::optional<std::string> DeployUploadPreview::localeSummary(const LocaleInventory& locale) const {
  const LocaleTextSelection text = stagedText(selection, locale.locale);
  const LocaleImagesSelection images = stagedImages(selection, locale.locale);
  std::vector<std::string> parts;

  std::string fields;
  for (const std::string key : {"title", "short", "full", "video", "privacy_url"}) {
    const auto onDisk = locale.text.find(key);
    if (!Edits::textFlag(text, key) || onDisk == locale.text.end() || !onDisk->second) continue;
    fields += (fields.empty() ? "" : ", ") + key;
  }
  if (!fields.empty()) parts.push_back(fields);

  // Release notes go up for every locale at once as soon as one locale uploads any.
  const bool anyChangelog = std::any_of(inventory.locales.begin(), inventory.locales.end(),
                                        [&](const LocaleInventory& each) { return tickedChangelogs(selection, each) > 0; });
  if (anyChangelog && !locale.changelogs.empty()) {
    const int all = static_cast<int>(locale.changelogs.size());
    parts.push_back(withIncluded(TW_L("cl×", "Upload preview: number of changelogs") + std::to_string(all),
                                 all - tickedChangelogs(selection, locale)));
  }

  const auto onDisk = locale.images.value_or(DeployInventoryBuilder::LocaleImagesInventory{});
  if (images.icon && onDisk.icon) parts.push_back("icon");
  if (images.featureGraphic && onDisk.featureGraphic) parts.push_back("featureGraphic");

  // A set with at least one ticked name uploads whole; an empty list uploads none.
  int shots = 0;
  int included = 0;
  for (const auto& kind : Edits::androidScreenshotKinds()) {
    const std::vector<std::string> names = Edits::screenshotNames(locale, kind);
    const FileNameList list = images.files(kind);
    if (list && list->empty()) continue;
    shots += static_cast<int>(names.size());
    if (list) included += static_cast<int>(std::count_if(names.begin(), names.end(),
                                                         [&](const std::string& name) { return !contains(*list, name); }));
  }
  if (shots > 0)
    parts.push_back(withIncluded(TW_L("shots×", "Upload preview: number of screenshots") + std::to_string(shots), included));

  if (parts.empty()) return std::nullopt;
  std::string summary;
  for (const auto& part : parts) summary += (summary.empty() ? "" : " · ") + part;
  return summary;
}

std::vector<DeployUploadPreview::LocaleRow> DeployUploadPreview::localeRows() const {
  std::vector<LocaleRow> rows;
  for (const auto& locale : inventory.locales) {
    if (auto summary = localeSummary(locale)) rows.push_back({locale.locale, std::move(*summary)});
  }
  return rows;
}

}  // namespace tw
