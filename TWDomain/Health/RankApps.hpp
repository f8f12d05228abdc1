#pragma once
// Orders the portfolio's apps by one score: the weighted sum of each app's standard scores over
// six metrics. A pure function of its inputs.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Analytics/PortfolioCrashSnapshot.hpp"
#include "TWDomain/Reviews/ReviewAggregatorState.hpp"
#include "TWDomain/StoreSync/ReleaseHistory.hpp"

namespace tw {

struct RankApps {
  RankApps() = delete;

  // The per-app rows the ranking reads from the AdMob, Play report and daily-users answers.
  struct AdmobRow {
    std::string appID;
    double monthEarnings = 0;
    bool operator==(const AdmobRow&) const = default;
  };
  struct PlayRow {
    std::string appID;
    std::optional<std::int64_t> netInstalls7d;
    bool operator==(const PlayRow&) const = default;
  };
  struct DauRow {
    std::string appId;
    std::optional<std::int64_t> dauToday;
    std::optional<double> dauAvg30d;
    std::string status = "ok";  // "ok", "missingProvisioning", "needsReauth", "error", "noData"
    bool operator==(const DauRow&) const = default;
  };

  struct Inputs {
    std::optional<std::vector<AdmobRow>> admob;
    std::optional<PortfolioCrashSnapshot> crashes;
    std::optional<PortfolioReviewSnapshot> reviews;
    std::optional<std::vector<PlayRow>> playInsights;
    std::optional<std::vector<DauRow>> dau;
    std::optional<std::vector<ReleaseAgeAppSummary>> releaseAges;
  };

  struct Component {
    std::string metric;
    double value = 0;
    double z = 0;
    double weight = 1;
    bool operator==(const Component&) const = default;
  };

  struct RankedApp {
    std::string slug;
    double score = 0;
    std::vector<Component> components;
    std::optional<std::int64_t> dauToday;
    std::optional<double> dauAvg30d;
    std::optional<double> crashesUrgency;
    std::optional<std::int64_t> unansweredReviews;
    std::optional<std::int64_t> netInstalls7d;
    std::optional<std::int64_t> lastReleaseAgeDays;
    std::optional<double> admobRevenue30d;
    bool operator==(const RankedApp&) const = default;
    // Nine keys; the components are left out.
    JSONValue json() const;
  };

  // Best first, one entry per app id found in the inputs.
  static std::vector<RankedApp> rank(const Inputs& inputs);
  // Mean and population standard deviation; both 0 for an empty list.
  static std::pair<double, double> meanAndStandardDeviation(const std::vector<double>& values);
  static double weight(const std::string& metric);
};

}  // namespace tw
