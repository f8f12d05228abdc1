#include "Tidewell/Window/Screens/Portfolio/AppCardText.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"

namespace tw::AppCardText {

namespace {

std::string textWithPlatform(std::string format, const std::string& platform) {
  const auto at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, platform);
  return format;
}

std::string textQuestionnaireCounts(const PlatformHealth& health) {
  return std::to_string(health.questionnairesCount) + "/" + std::to_string(health.questionnairesTotal);
}

}  // namespace

std::string nameToolTip(const AppSummary& app) { return app.name == app.id ? app.name : app.name + " · " + app.id; }

std::vector<Platform> allowedPlatforms(const AppSummary& app, StoreTargets targets) {
  std::vector<Platform> allowed;
  for (Platform platform : app.platforms) {
    if (storeTargetsInclude(targets, platform)) allowed.push_back(platform);
  }
  return allowed;
}

std::string accessibilityLabel(const AppSummary& app, StoreTargets targets) {
  std::string label = app.name + ", ";
  const auto platforms = allowedPlatforms(app, targets);
  if (platforms.empty()) {
    label += localized("no native platforms");
  } else if (platforms.size() == 1) {
    label += std::string(toString(platforms.front()));
  } else {
    for (std::size_t index = 0; index < platforms.size(); ++index) {
      if (index > 0) label += index + 1 == platforms.size() ? " and " : ", ";
      label += std::string(toString(platforms[index]));
    }
  }
  if (storeTargetsInclude(targets, Platform::android)) {
    label += ", " + textWithPlatform(TW_L("Play %@", "VoiceOver: the app's Play track"),
                                 trackDisplayName(std::string(toString(app.track))));
  }
  if (storeTargetsInclude(targets, Platform::ios)) {
    label += ", " + textWithPlatform(TW_L("App Store %@", "VoiceOver: the app's App Store state"),
                                 trackDisplayName(std::string(toString(app.iosTrack))));
  }
  return label;
}

std::string trackDisplayName(const std::string& track) {
  static const char* const known[] = {"production", "beta", "alpha", "internal", "live",
                                      "review", "testflight", "none", "unknown"};
  for (const char* name : known) {
    if (track == name) return localized(name);
  }
  return track;
}

Tone playTrackTone(const std::string& track) {
  if (track == "production") return Tone::green;
  if (track == "beta" || track == "alpha") return Tone::blue;
  if (track == "internal") return Tone::orange;
  return Tone::secondary;
}

Tone appStoreTrackTone(const std::string& track) {
  if (track == "live") return Tone::green;
  if (track == "review") return Tone::blue;
  if (track == "testflight") return Tone::orange;
  return Tone::secondary;
}

bool questionnairesDone(const PlatformHealth& health) {
  return health.questionnairesTotal > 0 && health.questionnairesCount == health.questionnairesTotal;
}

std::vector<Check> healthBoxChecks(const PlatformHealth& health, const std::string& platform) {
  return {
      {"Firebase", health.firebase, textWithPlatform(localized("Firebase (%@-specific native config)"), platform)},
      {"AdMob", health.admob, textWithPlatform(localized("AdMob (%@-specific App ID)"), platform)},
      {"fastlane", health.fastlane, "Fastlane"},
      {TW_L("Signing", "Health check: code signing is wired"), health.signing, localized("Signing")},
      {textWithPlatform(TW_L("Forms %@", "Health check: store questionnaires done/total"), textQuestionnaireCounts(health)),
       questionnairesDone(health), localized("Store questionnaires")},
  };
}

std::vector<Check> tableStripChecks(const PlatformHealth& health, const std::string& platform) {
  return {
      {"fb", health.firebase, textWithPlatform(localized("Firebase — %@ native config"), platform)},
      {"ad", health.admob, textWithPlatform(localized("AdMob — %@ App ID"), platform)},
      {"fl", health.fastlane, textWithPlatform(localized("Fastlane — %@ Fastfile"), platform)},
      {"sg", health.signing, textWithPlatform(localized("Signing — %@"), platform)},
      {"q" + textQuestionnaireCounts(health), questionnairesDone(health),
       textWithPlatform(localized("Store questionnaires (%@)"), platform)},
  };
}

}  // namespace tw::AppCardText
