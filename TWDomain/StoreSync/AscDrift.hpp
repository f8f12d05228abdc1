#pragma once
#include <optional>
#include <string>

#include "TWCore/ISODate.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"

namespace tw {

// Whether an App Store Connect state shows builds or versions made outside this application
// since its last deploy, and a digest of that state so one state is reported once. Pure.
struct AscDrift {
  AscDrift() = delete;

  // Activity this close after the last deploy belongs to that deploy.
  static constexpr int graceSeconds = 900;

  // Lower-case hex SHA-256 of the sorted version and build identities: order, store states and
  // processing states do not enter it.
  static std::string stateHash(const IosStoreState& state);
  // The latest build upload or version creation date, or nothing when none is dated.
  static std::optional<Instant> latestActivity(const IosStoreState& state);
  static bool hasDrift(const IosStoreState& state, const std::optional<std::string>& seenHash,
                       const std::optional<Instant>& seenTime);
  // The container's name for hasDrift.
  static bool hasOutsideChanges(const IosStoreState& state, const std::optional<std::string>& seenHash,
                                const std::optional<Instant>& lastDeploy) {
    return hasDrift(state, seenHash, lastDeploy);
  }
};

}  // namespace tw
