#pragma once
// After each sweep: at most two notifications, one for the crashes and one for the 1–2★ reviews
// that appeared since the last sweep, judged against the ids kept in notify-state.json.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "TWDomain/Analytics/PortfolioCrashSnapshot.hpp"
#include "TWDomain/Deploy/Notifier.hpp"
#include "TWDomain/Reviews/ReviewAggregatorState.hpp"

namespace tw {

struct SweepNotifications {
  SweepNotifications() = delete;

  // What the sweep can see this time.
  struct SweepSources {
    bool crashes = false;
    std::set<std::string> reviewPlatforms;  // "android", "ios"
    bool operator==(const SweepSources&) const = default;
  };

  static constexpr const char* stateFileName = "notify-state.json";

  // Never fails: a state file that cannot be written is logged. Without sources crashes count as
  // watched and both stores' reviews too.
  static void run(const Notifier& notifier, const std::filesystem::path& folder,
                  const std::optional<SweepSources>& sources);

  static std::set<std::string> crashIds(const std::optional<PortfolioCrashSnapshot>& snapshot);
  // Both platforms with a snapshot; empty without one.
  static std::map<std::string, std::set<std::string>> lowStarReviewIds(
      const std::optional<PortfolioReviewSnapshot>& snapshot);
};

}  // namespace tw
