#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreTargets.hpp"

namespace tw::AppVersionText {

// "1.4.0 (12)", "1.4.0", or none for an empty name.
std::optional<std::string> versionLabel(const std::string& name, std::optional<std::int64_t> build);
// The app's version for the stores it ships to: the Android and iOS parts the targets allow, once
// when equal, "A <android> · iOS <ios>" when not; none when neither has a version. The Android
// build number shows only when pubspec's version carries one ("+").
std::optional<std::string> versionText(const AppSummary& app, StoreTargets targets);

}  // namespace tw::AppVersionText
