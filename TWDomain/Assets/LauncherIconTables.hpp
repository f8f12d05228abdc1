#pragma once
// The fixed file tables of the launcher icons.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TWDomain/AppSummary.hpp"

namespace tw::launcher_tables {

struct IosIcon {
  std::string group;
  std::string file;
  std::int64_t pixels;
};

inline const char* iconFolder(Platform platform) {
  return platform == Platform::android ? "android/app/src/main/res" : "ios/Runner/Assets.xcassets/AppIcon.appiconset";
}
inline const char* masterFolder(Platform platform) {
  return platform == Platform::android ? "store-assets/icons" : "store-assets/ios/appstore-icon";
}

const std::vector<std::pair<std::string, std::int64_t>>& androidDensities();
const std::vector<std::pair<std::string, std::string>>& androidIconKinds();
const std::vector<IosIcon>& iosIconGroups();
// The icon set's files in writing order, with their sizes.
const std::vector<std::pair<std::string, std::int64_t>>& iosIconFiles();
const std::vector<std::pair<std::string, std::int64_t>>& webIconFiles();
const std::vector<std::pair<std::string, std::int64_t>>& macosIconFiles();

}  // namespace tw::launcher_tables
