#include "TWDomain/StoreSync/ScreenshotFolders.hpp"

#include "TWDomain/DomainText.hpp"
#include "TWDomain/StoreSync/PulledListingSnapshots.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"

namespace tw {

std::vector<std::string> ScreenshotFolders::candidateClasses(const std::string& requested) {
  if (requested == "iphone-67") return {"iphone-6-9"};
  if (requested == "ipad-pro-3gen-129") return {"ipad-13", "ipad-pro-3gen-129"};
  return {requested};
}

std::string ScreenshotFolders::projectFolder(std::string_view deviceClass) {
  std::string folder;
  for (char c : deviceClass)
    if (c != '-') folder += c;
  return folder;
}

std::optional<std::string> ScreenshotFolders::displayType(std::string_view deviceClass) {
  for (const auto& [type, candidate] : IosStoreState::displayTypeTable())
    if (candidate == deviceClass) return type;
  return std::nullopt;
}

std::string ScreenshotFolders::token(std::string_view displayType) { return "_" + std::string(displayType) + "_"; }

std::string ScreenshotFolders::lowerExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  return DomainText::asciiLowercased(extension);
}

bool ScreenshotFolders::isScreenshotFile(const std::filesystem::path& path) {
  const std::string extension = lowerExtension(path);
  return extension == "png" || extension == "jpg" || extension == "jpeg";
}

std::vector<std::filesystem::path> staleScreenshotFiles(const std::vector<std::filesystem::path>& targets) {
  return PullSnapshots::staleImages(targets);
}

}  // namespace tw
