#include "Tidewell/Window/Kit/AppVersionText.hpp"

#include <algorithm>

namespace tw::AppVersionText {

std::optional<std::string> versionLabel(const std::string& name, std::optional<std::int64_t> build) {
  if (name.empty()) return std::nullopt;
  if (!build) return name;
  return name + " (" + std::to_string(*build) + ")";
}

std::optional<std::string> versionText(const AppSummary& app, StoreTargets targets) {
  const auto ships = [&](Platform platform) {
    return std::find(app.platforms.begin(), app.platforms.end(), platform) != app.platforms.end() &&
           storeTargetsInclude(targets, platform);
  };
  std::optional<std::string> android;
  std::optional<std::string> ios;
  if (ships(Platform::android)) {
    const bool hasBuild = app.versionLocal.find('+') != std::string::npos;
    android = versionLabel(app.versionName, hasBuild ? std::optional(app.buildNumber) : std::nullopt);
  }
  if (ships(Platform::ios)) ios = versionLabel(app.iosVersionName.value_or(""), app.iosBuildNumber);
  if (android && ios) return *android == *ios ? *android : "A " + *android + " · iOS " + *ios;
  return android ? android : ios;
}

}  // namespace tw::AppVersionText
