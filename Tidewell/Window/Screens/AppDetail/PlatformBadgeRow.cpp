#include "Tidewell/Window/Screens/AppDetail/PlatformBadgeRow.hpp"

#include <QHBoxLayout>

#include <algorithm>

#include "Tidewell/Window/Kit/StatusBadge.hpp"

namespace tw {

PlatformBadgeRow::PlatformBadgeRow(const std::vector<Platform>& platforms, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("platform-badges"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  for (Platform platform : platforms) {
    const bool ios = platform == Platform::ios;
    auto* badge = new StatusBadge(ios ? QStringLiteral("iOS") : QStringLiteral("Android"),
                                  ios ? Theme::Tone::info : Theme::Tone::positive, std::nullopt, this);
    badge->setObjectName(QStringLiteral("platform-badge-") + QString::fromLatin1(ios ? "ios" : "android"));
    row->addWidget(badge);
  }
}

std::optional<std::string> versionText(const AppSummary& app, StoreTargets targets) {
  const auto has = [&](Platform platform) {
    return std::find(app.platforms.begin(), app.platforms.end(), platform) != app.platforms.end() &&
           storeTargetsInclude(targets, platform);
  };
  std::optional<std::string> android;
  if (has(Platform::android) && !app.versionName.empty()) {
    android = app.versionName;
    if (app.versionLocal.find('+') != std::string::npos) *android += " (" + std::to_string(app.buildNumber) + ")";
  }
  std::optional<std::string> ios;
  if (has(Platform::ios) && app.iosVersionName && !app.iosVersionName->empty()) {
    ios = *app.iosVersionName;
    if (app.iosBuildNumber) *ios += " (" + std::to_string(*app.iosBuildNumber) + ")";
  }
  if (android && ios) return *android == *ios ? *android : "A " + *android + " · iOS " + *ios;
  return android ? android : ios;
}

}  // namespace tw
