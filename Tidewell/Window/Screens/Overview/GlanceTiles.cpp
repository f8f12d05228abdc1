#include "Tidewell/Window/Screens/Overview/GlanceTiles.hpp"

#include <algorithm>
#include <cctype>

#include "TWCore/Localization.hpp"

namespace tw::GlanceTiles {

namespace {

bool glanceHas(const AppSummary& app, Platform platform) {
  return std::find(app.platforms.begin(), app.platforms.end(), platform) != app.platforms.end();
}

std::string glanceCapitalized(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

GlanceTile googlePlay(const AppSummary& app) {
  GlanceTile tile{localized("Google Play"), "play.fill", {}, {}, std::nullopt,
                  localized("Open Store State for Google Play"), std::nullopt};
  if (!glanceHas(app, Platform::android)) {
    tile.value = localized("No Android project");
    tile.detail = localized("This project has no android/ folder.");
    return tile;
  }
  tile.value = app.trackDetail ? glanceCapitalized(*app.trackDetail) : glanceCapitalized(localized(std::string(toString(app.track)).c_str()));
  const std::string version =
      app.versionName.empty() ? std::string("—") : app.versionName + " (" + std::to_string(app.buildNumber) + ")";
  tile.detail = app.versionPlay ? localized("Local ") + version + localized(" · Play code ") + std::to_string(*app.versionPlay)
                                : localized("Local ") + version;
  if (app.versionPlay && *app.versionPlay < app.buildNumber) {
    tile.badge = "▲" + std::to_string(app.buildNumber - *app.versionPlay) + localized(" ahead of Play");
  }
  tile.opens = Platform::android;
  return tile;
}

GlanceTile appStore(const AppSummary& app) {
  GlanceTile tile{localized("App Store"), "apple.logo", {}, {}, std::nullopt,
                  localized("Open Store State for the App Store"), std::nullopt};
  if (!glanceHas(app, Platform::ios)) {
    tile.value = localized("Not started");
    tile.detail = localized("Ship to iOS adds the iOS app.");
    return tile;
  }
  switch (app.iosTrack) {
    case IosTrack::testflight:
    case IosTrack::review:
    case IosTrack::live: tile.value = glanceCapitalized(localized(std::string(toString(app.iosTrack)).c_str())); break;
    case IosTrack::none:
    case IosTrack::unknown: tile.value = localized("Not shipped yet"); break;
  }
  if (app.iosVersionName) {
    tile.detail = localized("Local ") + *app.iosVersionName;
    if (app.iosBuildNumber) tile.detail += " (" + std::to_string(*app.iosBuildNumber) + ")";
  } else {
    tile.detail = localized("No version yet");
  }
  tile.opens = Platform::ios;
  return tile;
}

std::pair<int, int> progress(const std::vector<ReleaseStep>& steps) {
  const int done = static_cast<int>(std::count_if(steps.begin(), steps.end(), [](const ReleaseStep& s) { return s.done; }));
  const int total = static_cast<int>(steps.size());
  return {done, total == 0 ? 1 : total};
}

GlanceTile readiness(const std::vector<ReleaseStep>& steps) {
  const int done = progress(steps).first;
  const int total = static_cast<int>(steps.size());
  const int left = total - done;
  GlanceTile tile{localized("Release readiness"), "checklist", {}, {}, std::nullopt, {}, std::nullopt};
  tile.value = localizedFormat("%lld of %lld done", {done, total});
  tile.detail = left == 0 ? localized("Every release step is done.")
                          : localizedFormat("%lld steps left — listed below.", {left});
  return tile;
}

}  // namespace tw::GlanceTiles
