#pragma once
// How the iOS sections of the upload selection tree read and write the sheet's UploadSelection:
// the app-wide copyright, the App Review fields and, per locale, the nine listing texts, the App
// Store icon and the four screenshot sets. An absent member or a missing locale entry reads as
// the default (everything ticked, except the 6.5" iPhone and 12.9" iPad sets); a write starts
// from that effective value and stores it explicitly.
#include <string>
#include <utility>
#include <vector>

#include "TWDomain/Deploy/DeployInventory.hpp"
#include "TWDomain/Deploy/UploadSelection.hpp"

namespace tw::DeploySelectionEdits {

using LocaleInventory = DeployInventoryBuilder::LocaleInventory;

// The App Store screenshot sets, in the order the tree shows them.
const std::vector<std::string>& iosScreenshotKinds();
// "name", "subtitle", ..., "privacy_url": the listing texts of one locale, in row order.
const std::vector<std::string>& iosTextKeys();
// "first_name", ..., "notes": the App Review fields, in row order.
const std::vector<std::string>& iosReviewKeys();

bool copyrightTicked(const UploadSelection& selection);
void setCopyright(UploadSelection& selection, bool on);

bool reviewFlag(const UploadSelection& selection, const std::string& key);
void setReviewFlag(UploadSelection& selection, const std::string& key, bool on);
void setAllReviewInfo(UploadSelection& selection, bool on);

LocaleIosTextSelection effectiveIosText(const UploadSelection& selection, const std::string& locale);
AppStoreImagesSelection effectiveIosImages(const UploadSelection& selection, const std::string& locale);

bool iosTextFlag(const LocaleIosTextSelection& entry, const std::string& key);
void setIosTextFlag(UploadSelection& selection, const std::string& locale, const std::string& key, bool on);
void setAllIosText(UploadSelection& selection, const std::string& locale, bool on);
// "Select all" stores explicit lists of what is on disk; "Clear" empties every list and the icon.
void setAllIos(UploadSelection& selection, const LocaleInventory& locale, bool on);

void setAppStoreIcon(UploadSelection& selection, const std::string& locale, bool on);
std::vector<std::string> iosScreenshotNames(const LocaleInventory& locale, const std::string& kind);
// An unknown kind leaves the entry as it is.
void setIosFiles(UploadSelection& selection, const std::string& locale, const std::vector<std::string>& files,
                 const std::string& kind);
void setIosScreenshot(UploadSelection& selection, const LocaleInventory& locale, const std::string& kind,
                      const std::string& file, bool on);
// (on, total): on counts the selected names, which may include files no longer on disk.
std::pair<int, int> iosScreenshotCount(const UploadSelection& selection, const LocaleInventory& locale,
                                       const std::string& kind);
// "text 9/9 · shots 5/9"
std::string iosLocaleSummary(const UploadSelection& selection, const LocaleInventory& locale);

// The sheet's "What to upload" toggles rewrite the App Store rows of every inventory locale.
// Metadata on: each text flag as the inventory has it, review fields and copyright ticked; off:
// all of them unticked. Screenshots on: every set means every file; off: every set empty. The
// icon flag stays as it was.
void applyMetadataCategory(UploadSelection& selection, const DeployInventoryBuilder::DeployInventory& inventory, bool on);
void applyScreenshotsCategory(UploadSelection& selection, const DeployInventoryBuilder::DeployInventory& inventory,
                              bool on);

// The thumbnail box in points for an image of w × h pixels: the long side 40, the short side at
// least 8; 40 × 40 when a side is missing.
std::pair<int, int> thumbnailBox(long long width, long long height);

}  // namespace tw::DeploySelectionEdits
