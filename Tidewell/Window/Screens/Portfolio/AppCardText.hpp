#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreTargets.hpp"
#include "Tidewell/Window/Kit/AppVersionText.hpp"

namespace tw {

// The texts an app card and an app table row show, computed from the app and its store targets.
namespace AppCardText {

enum class Tone { green, blue, orange, secondary };

using AppVersionText::versionLabel;
using AppVersionText::versionText;
// The name, or "name · id" when they differ.
std::string nameToolTip(const AppSummary& app);
std::vector<Platform> allowedPlatforms(const AppSummary& app, StoreTargets targets);
std::string accessibilityLabel(const AppSummary& app, StoreTargets targets);

std::string trackDisplayName(const std::string& track);
Tone playTrackTone(const std::string& track);
Tone appStoreTrackTone(const std::string& track);

struct Check {
  std::string label;
  bool ok = false;
  std::string help;
};
// The five checks of a store's health box; `platform` is "Android" or "iOS".
std::vector<Check> healthBoxChecks(const PlatformHealth& health, const std::string& platform);
// The five short checks of a table row's platform cell.
std::vector<Check> tableStripChecks(const PlatformHealth& health, const std::string& platform);
bool questionnairesDone(const PlatformHealth& health);

}  // namespace AppCardText

}  // namespace tw
