#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "TWDomain/AppSummary.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"

namespace tw {

enum class PlayAppPresence { present, missing, unknown };
std::string toString(PlayAppPresence presence);
// Exact raw text only.
std::optional<PlayAppPresence> playAppPresenceFromString(std::string_view raw);

// What the store set-up flows need to know of one app.
struct StoreSetupAccess {
  bool playKeyConfigured = false;
  bool ascKeyConfigured = false;
  PlayAppPresence playPresence = PlayAppPresence::unknown;
  bool productionLive = false;
  bool operator==(const StoreSetupAccess&) const = default;
};

// The two Play facts, from the cached Play state and the app summary. Pure.
struct StoreSetupFacts {
  StoreSetupFacts() = delete;

  static PlayAppPresence playPresence(const std::optional<PlayState>& cached, const AppSummary& app);
  static bool productionLive(const std::optional<PlayState>& cached, const AppSummary& app);
  // A failed Play sync that says Google Play has no app for the package name yet.
  static bool playAppMissing(std::string_view error);
};

// One sentence on how to fix a Google Play API error, or nothing when no rule applies.
struct PlayErrorHint {
  PlayErrorHint() = delete;

  // `lowercased` is the message already in lower case.
  static bool isApiDisabled(std::string_view lowercased);
  static std::optional<std::string> hint(std::string_view message, const std::optional<std::string>& packageName);
};

}  // namespace tw
