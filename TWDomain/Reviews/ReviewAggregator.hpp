#pragma once
// The portfolio-wide sweep for unanswered reviews on Google Play and the App Store, kept as one
// snapshot in the review aggregator state file.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Reviews/ReviewAggregatorState.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteRecords.hpp"
#include "TWIntegrations/GooglePlay/PlayRecords.hpp"

namespace tw {

struct ReviewAggregatorResult {
  std::int64_t totalUnanswered = 0;
  std::int64_t appsWithReviews = 0;
  std::int64_t errors = 0;
  bool operator==(const ReviewAggregatorResult&) const = default;
};

class ReviewAggregator {
 public:
  struct ScannedApp {
    std::string appId;
    std::filesystem::path projectPath;
  };
  struct Deps {
    std::function<std::vector<ScannedApp>()> scanApps;
    std::function<bool()> playCredsAvailable;
    std::function<std::optional<std::string>()> ascKeyPath;
    std::function<std::optional<std::string>(const std::filesystem::path&)> readApplicationId;
    std::function<std::optional<std::string>(const std::filesystem::path&)> readIosBundleId;
    std::function<std::vector<PlayUnansweredReview>(const std::string& packageName)> listUnansweredPlayReviews;
    std::function<std::vector<AscCustomerReview>(const std::string& bundleId)> listUnansweredAscReviews;
    std::function<void(const std::string& type, const std::string& ts)> publishEvent;
    std::function<Instant()> now;
  };

  static constexpr std::int64_t staleAfterSeconds = 90000;
  static constexpr std::size_t parallelApps = 4;

  explicit ReviewAggregator(Deps deps) : deps_(std::move(deps)) {}

  // Sweeps one after another; a call made while one sweep runs and another already waits joins
  // the waiting one. Throws the save's error.
  ReviewAggregatorResult sweep(const std::filesystem::path& stateDir);
  static PortfolioReviewSnapshot currentSnapshot(const std::filesystem::path& stateDir, Instant now);

  static ReviewInboxItem item(const PlayUnansweredReview& review);
  static ReviewInboxItem item(const AscCustomerReview& review);

 private:
  struct StoreFetch {
    std::vector<ReviewInboxItem> items;
    std::optional<std::string> error;
  };
  ReviewAggregatorResult runSweep(const std::filesystem::path& stateDir);
  std::optional<AppReviewBucket> fetchBucket(const ScannedApp& app, bool credentials,
                                             const std::optional<std::string>& keyPath) const;
  StoreFetch fetchPlayReviews(const std::optional<std::string>& applicationId, bool credentials) const;
  StoreFetch fetchAscReviews(const std::optional<std::string>& bundleId, const std::optional<std::string>& keyPath) const;

  Deps deps_;
  std::mutex mutex_;
  std::condition_variable sweepEnded_;
  bool running_ = false;
  std::optional<std::shared_future<ReviewAggregatorResult>> waiting_;
};

}  // namespace tw
