#pragma once
// The portfolio-wide numbers of the dashboard in one value: AdMob revenue, Play installs and
// rating, daily active users, urgent crashes, unanswered reviews and release ages, with the
// ranking, the status lines and the agents' summary derived from it. Keeps and writes nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Health/RankApps.hpp"

namespace tw {

struct PortfolioAggregates {
  // The three network answers, with the fields read here; statuses are their raw values.
  struct AdmobAnswer {
    std::string status = "ok";  // ok, needsReauth, needsApiEnabled, needsAdmobAccount, noAppsLinked, error
    double total7d = 0;
    double total30d = 0;
    std::optional<double> total7dVsPriorPct;
    std::optional<double> total30dVsPriorPct;
    std::string currency;
    std::vector<RankApps::AdmobRow> perApp;
  };
  struct InsightsAnswer {
    std::string status = "ok";  // ok, needsProvisioning, needsPermission, badUri, noData, error
    std::optional<std::int64_t> netInstalls7d;
    std::optional<double> averageAppRating;
    std::vector<RankApps::PlayRow> perApp;
  };
  struct DauAnswer {
    std::string status = "ok";  // ok, partial, error
    std::int64_t totalDauToday = 0;
    double totalDauAvg30d = 0;
    std::vector<RankApps::DauRow> perApp;
  };

  // A source whose service is not available answers none: its field stays absent.
  struct Deps {
    std::function<std::optional<AdmobAnswer>()> admob;
    std::function<std::optional<InsightsAnswer>()> insights;
    std::function<std::optional<DauAnswer>()> dau;
    std::filesystem::path runtimeDir;
    std::filesystem::path jobsDir;
    std::function<std::vector<std::string>()> appIds;
  };

  std::optional<AdmobAnswer> admob;
  std::optional<PortfolioCrashSnapshot> crashes;
  std::optional<PortfolioReviewSnapshot> reviews;
  std::optional<InsightsAnswer> insights;
  std::optional<DauAnswer> dau;
  std::vector<ReleaseAgeAppSummary> releaseAges;

  // Never throws; the three network sources run side by side with the disk reads.
  static PortfolioAggregates collect(const Deps& deps);

  std::vector<RankApps::RankedApp> rankedApps() const;
  // " · "-joined lines; none when there is nothing to say.
  std::optional<std::string> sourceErrors() const;
  std::optional<std::string> notices() const;
  JSONValue json() const;
};

}  // namespace tw
