#pragma once
// The portfolio review snapshot and its state file, review-aggregator-state.json in the data
// folder: its JSON form with the reading rules, the writers' lock, and the reconciliation that
// drops reviews once their replies were posted.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWDomain/AggregatorStatus.hpp"
#include "TWDomain/Handoffs/ReviewInboxItem.hpp"

namespace tw {

struct AppReviewBucket {
  std::string appId;
  std::vector<ReviewInboxItem> android;
  std::vector<ReviewInboxItem> ios;
  std::optional<std::string> androidError;
  std::optional<std::string> iosError;
  bool operator==(const AppReviewBucket&) const = default;
};

struct PortfolioReviewSnapshot {
  std::optional<std::int64_t> schemaVersion;
  std::optional<Instant> fetchedAt;
  AggregatorStatus status = AggregatorStatus::missing;
  std::int64_t totalUnanswered = 0;
  std::vector<AppReviewBucket> apps;
  bool operator==(const PortfolioReviewSnapshot&) const = default;

  // The written form: every key, sorted, compact, schema_version 1.
  JSONValue toJSON() const;
  // Throws std::runtime_error with the failing rule ("rating ge=1 le=5", ...).
  static PortfolioReviewSnapshot fromJSON(const JSONValue& json);
};

// One posted reply's outcome, as the reconciliation reads it.
struct ReplyOutcome {
  std::string reviewId;
  bool ok = false;
};

struct ReviewAggregatorState {
  static constexpr std::string_view fileName = "review-aggregator-state.json";
  static constexpr std::string_view eventType = "review-aggregator:snapshot-updated";

  // Held by every sweep's save and every reconciliation; never while waiting on another task.
  static std::mutex& lock();
  static std::optional<PortfolioReviewSnapshot> load(const std::filesystem::path& stateDir);
  static void save(const PortfolioReviewSnapshot& snapshot, const std::filesystem::path& stateDir);
  static void saveLocked(const PortfolioReviewSnapshot& snapshot, const std::filesystem::path& stateDir);
  static bool reconcile(const std::filesystem::path& stateDir, const std::string& appId, const std::string& platform,
                        const std::vector<std::string>& reviewIds);
  static void reconcileAfterSubmit(const std::filesystem::path& stateDir, const std::string& appId,
                                   const std::string& platform, const std::vector<ReplyOutcome>& results,
                                   const std::function<void(const std::string& type, const std::string& ts)>& publish);
};

}  // namespace tw
