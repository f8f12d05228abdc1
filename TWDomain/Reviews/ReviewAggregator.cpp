#include "TWDomain/Reviews/ReviewAggregator.hpp"

#include <atomic>
#include <thread>

#include "TWCore/SecretsRedactor.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Handoffs/CSReviewInbox.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteErrors.hpp"
#include "TWIntegrations/GooglePlay/PlayErrors.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

TWLog::Logger aggregatorLog() { return TWLog::logger("Tidewell", "review-aggregator"); }

std::optional<std::int64_t> sweepStarRating(const std::optional<std::int64_t>& rating) {
  return rating && *rating >= 1 && *rating <= 5 ? rating : std::nullopt;
}

// "<type>: <description>", redacted: store errors may quote a token or a key path.
std::string sweepFetchErrorText(const std::exception& error) {
  std::string type = detail::typeDescription(typeid(error));
  if (const auto colons = type.rfind("::"); colons != std::string::npos) type = type.substr(colons + 2);
  return SecretsRedactor::redact(type + ": " + error.what());
}

bool sweepKeyFileExists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

}  // namespace

ReviewInboxItem ReviewAggregator::item(const PlayUnansweredReview& review) {
  return {review.reviewId, review.authorName, sweepStarRating(review.starRating), review.reviewerLanguage,
          review.comment.value_or(""), {}};
}

ReviewInboxItem ReviewAggregator::item(const AscCustomerReview& review) {
  std::string body;
  if (review.body && !review.body->empty()) {
    body = *review.body;
  } else if (review.title) {
    body = *review.title;
  }
  return {review.id, review.reviewerNickname, sweepStarRating(review.rating), review.territory, std::move(body), {}};
}

ReviewAggregatorResult ReviewAggregator::sweep(const fs::path& stateDir) {
  std::unique_lock lock(mutex_);
  if (waiting_) {
    std::shared_future<ReviewAggregatorResult> joined = *waiting_;
    lock.unlock();
    return joined.get();
  }
  std::promise<ReviewAggregatorResult> promise;
  std::shared_future<ReviewAggregatorResult> outcome = promise.get_future().share();
  if (running_) {
    waiting_ = outcome;
    sweepEnded_.wait(lock, [this] { return !running_; });
    waiting_.reset();
  }
  running_ = true;
  lock.unlock();
  try {
    promise.set_value(runSweep(stateDir));
  } catch (...) {
    promise.set_exception(std::current_exception());
  }
  lock.lock();
  running_ = false;
  sweepEnded_.notify_all();
  lock.unlock();
  return outcome.get();
}

ReviewAggregatorResult ReviewAggregator::runSweep(const fs::path& stateDir) {
  const std::vector<ScannedApp> apps = deps_.scanApps ? deps_.scanApps() : std::vector<ScannedApp>{};
  const bool credentials = deps_.playCredsAvailable && deps_.playCredsAvailable();
  const std::optional<std::string> keyPath = deps_.ascKeyPath ? deps_.ascKeyPath() : std::nullopt;

  std::vector<std::optional<AppReviewBucket>> outcomes(apps.size());
  std::atomic<std::size_t> next{0};
  {
    std::vector<std::jthread> workers;
    for (std::size_t worker = 0; worker < std::min(parallelApps, apps.size()); ++worker) {
      workers.emplace_back([&] {
        for (std::size_t index = next++; index < apps.size(); index = next++)
          outcomes[index] = fetchBucket(apps[index], credentials, keyPath);
      });
    }
  }

  PortfolioReviewSnapshot snapshot;
  snapshot.status = AggregatorStatus::fresh;
  snapshot.fetchedAt = deps_.now();
  std::int64_t errors = 0;
  std::int64_t appsWithReviews = 0;
  for (auto& outcome : outcomes) {
    if (!outcome) continue;
    snapshot.totalUnanswered += static_cast<std::int64_t>(outcome->android.size() + outcome->ios.size());
    errors += (outcome->androidError ? 1 : 0) + (outcome->iosError ? 1 : 0);
    if (!outcome->android.empty() || !outcome->ios.empty()) ++appsWithReviews;
    snapshot.apps.push_back(std::move(*outcome));
  }
  ReviewAggregatorState::saveLocked(snapshot, stateDir);
  if (deps_.publishEvent) deps_.publishEvent(std::string(ReviewAggregatorState::eventType), ISODate::string(deps_.now()));
  aggregatorLog()->info("review_aggregator: sweep done apps={} total={} errors={}", snapshot.apps.size(),
                        snapshot.totalUnanswered, errors);
  return {snapshot.totalUnanswered, appsWithReviews, errors};
}

std::optional<AppReviewBucket> ReviewAggregator::fetchBucket(const ScannedApp& app, bool credentials,
                                                             const std::optional<std::string>& keyPath) const {
  const std::optional<std::string> applicationId =
      deps_.readApplicationId ? deps_.readApplicationId(app.projectPath) : std::nullopt;
  const std::optional<std::string> bundleId =
      deps_.readIosBundleId ? deps_.readIosBundleId(app.projectPath) : std::nullopt;
  std::future<StoreFetch> ascFetch =
      std::async(std::launch::async, [&] { return fetchAscReviews(bundleId, keyPath); });
  StoreFetch play = fetchPlayReviews(applicationId, credentials);
  StoreFetch asc = ascFetch.get();

  const CSReviewInbox inbox(app.projectPath);
  const std::set<std::string> handledAndroid = inbox.handledReviewIDs("android");
  const std::set<std::string> handledIos = inbox.handledReviewIDs("ios");
  std::erase_if(play.items, [&](const ReviewInboxItem& item) { return handledAndroid.contains(item.reviewId); });
  std::erase_if(asc.items, [&](const ReviewInboxItem& item) { return handledIos.contains(item.reviewId); });
  if (play.items.empty() && asc.items.empty() && !play.error && !asc.error) return std::nullopt;
  return AppReviewBucket{app.appId, std::move(play.items), std::move(asc.items), std::move(play.error),
                         std::move(asc.error)};
}

ReviewAggregator::StoreFetch ReviewAggregator::fetchPlayReviews(const std::optional<std::string>& applicationId,
                                                                bool credentials) const {
  if (!applicationId || applicationId->empty() || !credentials || !deps_.listUnansweredPlayReviews) return {};
  try {
    StoreFetch fetch;
    for (const auto& review : deps_.listUnansweredPlayReviews(*applicationId)) fetch.items.push_back(item(review));
    return fetch;
  } catch (const PlayPackageNotRegistered&) {
    return {};
  } catch (const std::exception& error) {
    const std::string text = sweepFetchErrorText(error);
    aggregatorLog()->error("review_aggregator: play fetch failed for {}: {}", *applicationId, text);
    return {{}, text};
  }
}

ReviewAggregator::StoreFetch ReviewAggregator::fetchAscReviews(const std::optional<std::string>& bundleId,
                                                               const std::optional<std::string>& keyPath) const {
  if (!bundleId || bundleId->empty() || !keyPath || !sweepKeyFileExists(*keyPath) || !deps_.listUnansweredAscReviews)
    return {};
  try {
    StoreFetch fetch;
    for (const auto& review : deps_.listUnansweredAscReviews(*bundleId)) fetch.items.push_back(item(review));
    return fetch;
  } catch (const AscBundleIdNotRegistered&) {
    return {};
  } catch (const std::exception& error) {
    const std::string text = sweepFetchErrorText(error);
    aggregatorLog()->error("review_aggregator: asc fetch failed for {}: {}", *bundleId, text);
    return {{}, text};
  }
}

PortfolioReviewSnapshot ReviewAggregator::currentSnapshot(const fs::path& stateDir, Instant now) {
  std::optional<PortfolioReviewSnapshot> stored = ReviewAggregatorState::load(stateDir);
  if (!stored) return PortfolioReviewSnapshot{};
  if (stored->fetchedAt && now - *stored->fetchedAt > std::chrono::seconds(staleAfterSeconds))
    stored->status = AggregatorStatus::stale;
  return *stored;
}

}  // namespace tw
