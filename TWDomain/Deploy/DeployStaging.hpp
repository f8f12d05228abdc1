#pragma once
// The upload mirror of a deploy with an upload selection: copies of only the selected listing
// files, laid out as the lane expects them, and the lane variables that keep fastlane to them.
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Deploy/UploadSelection.hpp"
#include "TWDomain/Metadata/MetadataFieldTables.hpp"

namespace tw {

struct StagingResult {
  std::optional<std::filesystem::path> stageDir;
  std::map<std::string, std::string> envFlags;
  std::string summary;
  // Removes the whole mirror, ignoring failures; safe from any thread; a no-op when nothing was staged.
  std::function<void()> cleanup = [] {};
  JSONValue selectionSummary;
  std::vector<std::string> warnings;
};

class StagingError : public std::exception {
 public:
  explicit StagingError(std::string message) : message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }
  bool operator==(const StagingError& other) const { return message == other.message; }
  std::string message;
};

namespace DeployStaging {

// Every file copied into a mirror must be a regular file reached without a symbolic link, inside
// the project: a listing file linked to a key elsewhere is never uploaded.
void copyIntoMirror(const std::filesystem::path& projectRoot, const std::filesystem::path& source,
                    const std::filesystem::path& destinationFolder, const std::string& name);
std::vector<std::filesystem::path> localeFolders(const std::filesystem::path& parent);
bool isImageFile(const std::string& name);
std::vector<std::string> imageFiles(const std::filesystem::path& folder);

struct Widened {
  FileNameList files;
  std::vector<std::string> added;
};
Widened widen(const std::vector<std::string>& files, const FileNameList& selected);
std::string wideningWarning(const std::string& locale, const std::string& setName,
                            const std::vector<std::string>& unselected, const std::string& reason);

LocaleImagesSelection playImagesSelection(const std::optional<std::map<std::string, LocaleImagesSelection>>& images,
                                          const std::string& locale);

// Throws StagingError.
StagingResult stageAndroid(const std::filesystem::path& projectRoot, const std::optional<UploadSelection>& selection);
// Ensures the Fastfile's privacy-URL helper; the patch's reason when it rewrote the file.
using EnsurePrivacyUrlSupport = std::function<std::optional<std::string>(const std::filesystem::path& fastfile)>;

// The App Store lanes: screenshots in deliver's flat layout, metadata subsets, and the project's
// default support, marketing and copyright files. Throws StagingError.
StagingResult stageIos(const std::optional<UploadSelection>& selection, const std::optional<std::filesystem::path>& projectRoot,
                       const IosMetadataDefaults& defaults, const EnsurePrivacyUrlSupport& ensurePrivacyUrlSupport);

// A private folder (0700) for one mirror; throws StagingError.
std::filesystem::path makeMirrorRoot();

}  // namespace DeployStaging
}  // namespace tw
