// Off-GUI work for the tile models that waits in a list until the test lets it run, in any order,
// and small builders of the services' records.
#pragma once
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "Tidewell/Window/Screens/Insights/Tiles/TileObservers.hpp"
#include "TWDomain/Analytics/PortfolioCrashSnapshot.hpp"
#include "TWDomain/Reviews/ReviewAggregatorState.hpp"

namespace tw::testing {

struct HeldWork {
  bool hold = false;
  std::vector<std::function<void()>> jobs;

  TileWork runner() {
    return [this](std::function<std::function<void()>(std::stop_token)> work) {
      auto job = [work = std::move(work)] {
        if (auto continuation = work(std::stop_token())) continuation();
      };
      if (hold) jobs.push_back(std::move(job)); else job();
    };
  }
  // Runs the held job at `index` (0 = the first still held).
  void run(std::size_t index = 0) {
    auto job = std::move(jobs.at(index));
    jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(index));
    job();
  }
  void runAll() {
    while (!jobs.empty()) run(0);
  }
};

inline Instant tileNow() { return Instant{} + std::chrono::seconds(1'800'000'000); }

inline ReviewInboxItem tileReview(std::string id, std::optional<std::int64_t> rating, std::string body) {
  ReviewInboxItem item;
  item.reviewId = std::move(id);
  item.rating = rating;
  item.body = std::move(body);
  return item;
}

inline AppReviewBucket tileBucket(std::string appId, int android, int ios, std::optional<std::string> androidError = {},
                                  std::optional<std::string> iosError = {}) {
  AppReviewBucket bucket;
  bucket.appId = appId;
  for (int index = 0; index < android; ++index)
    bucket.android.push_back(tileReview(appId + "-a" + std::to_string(index), 4, "Play review " + std::to_string(index)));
  for (int index = 0; index < ios; ++index)
    bucket.ios.push_back(tileReview(appId + "-i" + std::to_string(index), 2, "App Store review " + std::to_string(index)));
  bucket.androidError = std::move(androidError);
  bucket.iosError = std::move(iosError);
  return bucket;
}

inline AggregatedCrashItem tileCrash(std::string appId, std::string issueId, std::int64_t events = 3) {
  AggregatedCrashItem item;
  item.appId = appId;
  item.appName = appId + " app";
  item.crash.issueId = std::move(issueId);
  item.crash.title = "NullPointerException in " + item.crash.issueId;
  item.crash.platform = "ANDROID";
  item.crash.eventCount = events;
  item.crash.userCount = 1;
  item.urgencyScore = 12.5;
  return item;
}

}  // namespace tw::testing
