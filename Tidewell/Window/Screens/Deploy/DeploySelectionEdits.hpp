#pragma once
// How the upload selection tree reads and writes the sheet's UploadSelection for one Android
// locale. An absent map, a missing locale entry or an absent file list stands for everything on
// disk; a write starts from that effective entry and stores the whole entry under the locale, so
// other locales keep reading as they did.
#include <string>
#include <utility>
#include <vector>

#include "TWDomain/Deploy/DeployInventory.hpp"
#include "TWDomain/Deploy/UploadSelection.hpp"

namespace tw::DeploySelectionEdits {

using LocaleInventory = DeployInventoryBuilder::LocaleInventory;

// The three Play screenshot kinds, in the order the tree shows them.
const std::vector<std::string>& androidScreenshotKinds();

LocaleTextSelection effectiveText(const UploadSelection& selection, const std::string& locale);
LocaleImagesSelection effectiveImages(const UploadSelection& selection, const std::string& locale);
void storeText(UploadSelection& selection, const std::string& locale, const LocaleTextSelection& entry);
void storeImages(UploadSelection& selection, const std::string& locale, const LocaleImagesSelection& entry);

// The list with name appended (when missing) or every occurrence removed; an absent list reads as
// `everything`.
std::vector<std::string> toggledName(const FileNameList& list, const std::vector<std::string>& everything,
                                     const std::string& name, bool on);
std::vector<std::string> screenshotNames(const LocaleInventory& locale, const std::string& kind);
// The names a list selects: the explicit list, or everything when absent.
std::vector<std::string> selectedNames(const FileNameList& list, const std::vector<std::string>& everything);

// Text keys: "title", "short", "full", "video", "privacy_url".
bool textFlag(const LocaleTextSelection& entry, const std::string& key);
void setTextFlag(UploadSelection& selection, const std::string& locale, const std::string& key, bool on);

void setAll(UploadSelection& selection, const LocaleInventory& locale, bool on);
void setAllText(UploadSelection& selection, const std::string& locale, bool on);
void setAllChangelogs(UploadSelection& selection, const LocaleInventory& locale, bool on);
void setChangelog(UploadSelection& selection, const LocaleInventory& locale, const std::string& name, bool on);
void setAllImages(UploadSelection& selection, const LocaleInventory& locale, bool on);
void setIcon(UploadSelection& selection, const std::string& locale, bool on);
void setFeatureGraphic(UploadSelection& selection, const std::string& locale, bool on);
// An unknown kind leaves the entry as it is.
void setFiles(UploadSelection& selection, const std::string& locale, const std::vector<std::string>& files,
              const std::string& kind);
void setScreenshot(UploadSelection& selection, const LocaleInventory& locale, const std::string& kind,
                   const std::string& file, bool on);

// (on, total) of one screenshot kind, and of all three together.
std::pair<int, int> screenshotCount(const UploadSelection& selection, const LocaleInventory& locale,
                                    const std::string& kind);
// "text 3/5 · icon ✓ · feat ✗ · shots 4/6"
std::string androidLocaleSummary(const UploadSelection& selection, const LocaleInventory& locale);

}  // namespace tw::DeploySelectionEdits
