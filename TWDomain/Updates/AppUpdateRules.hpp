#pragma once
// The updater's pure decisions: whether a release is newer, whether it needs a newer system,
// which notes to show, and when the user is told or offered it again.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWDomain/Updates/AppUpdateStore.hpp"
#include "TWDomain/Updates/UpdateRelease.hpp"

namespace tw {

struct AppUpdateRules {
  AppUpdateRules() = delete;

  static constexpr std::chrono::seconds criticalRenotifyInterval{86400};
  static constexpr std::chrono::seconds renotifyInterval{259200};
  static constexpr std::chrono::seconds snoozeInterval{86400};

  // +1 when a is the newer dotted version, -1 when b is, 0 when equal.
  static int compareVersions(std::string_view a, std::string_view b);
  static bool isNewer(const UpdateRelease& release, const InstalledVersion& installed);
  // The running system's version as major, minor, patch.
  static bool needsNewerOS(const UpdateRelease& release, const std::array<long long, 3>& system);
  static std::optional<std::string> releaseNotes(const UpdateRelease& release,
                                                 const std::vector<std::string>& preferredLanguages);
  static bool shouldNotify(const UpdateRelease& release, const AppUpdateRecord& record,
                           std::chrono::system_clock::time_point now);
  static bool mayOffer(const UpdateRelease& release, const AppUpdateRecord& record,
                       std::chrono::system_clock::time_point now);
};

}  // namespace tw
