#include "TWDomain/Health/PortfolioAggregates.hpp"

#include <chrono>
#include <future>

#include "TWCore/Localization.hpp"
#include "TWDomain/Analytics/CrashAggregator.hpp"
#include "TWDomain/Reviews/ReviewAggregator.hpp"

namespace tw {

namespace {

std::optional<std::string> joinedLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return std::nullopt;
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : " · ") + line;
  return text;
}

template <class T>
JSONValue numberOrNull(const std::optional<T>& value) {
  return value ? JSONValue(*value) : JSONValue();
}

}  // namespace

PortfolioAggregates PortfolioAggregates::collect(const Deps& deps) {
  auto admob = std::async(std::launch::async, [&] { return deps.admob ? deps.admob() : std::nullopt; });
  auto insights = std::async(std::launch::async, [&] { return deps.insights ? deps.insights() : std::nullopt; });
  auto dau = std::async(std::launch::async, [&] { return deps.dau ? deps.dau() : std::nullopt; });
  const std::vector<std::string> appIds = deps.appIds ? deps.appIds() : std::vector<std::string>{};
  const Instant now = std::chrono::system_clock::now();

  PortfolioAggregates aggregates;
  aggregates.crashes = CrashAggregator::loadSnapshot(deps.runtimeDir, now);
  aggregates.reviews = ReviewAggregator::currentSnapshot(deps.runtimeDir, now);
  aggregates.releaseAges = ReleaseHistory::releaseAges(deps.jobsDir, appIds, now);
  aggregates.admob = admob.get();
  aggregates.insights = insights.get();
  aggregates.dau = dau.get();
  return aggregates;
}

std::vector<RankApps::RankedApp> PortfolioAggregates::rankedApps() const {
  RankApps::Inputs inputs;
  if (admob) inputs.admob = admob->perApp;
  inputs.crashes = crashes;
  inputs.reviews = reviews;
  if (insights) inputs.playInsights = insights->perApp;
  if (dau) inputs.dau = dau->perApp;
  inputs.releaseAges = releaseAges;
  return RankApps::rank(inputs);
}

std::optional<std::string> PortfolioAggregates::sourceErrors() const {
  std::vector<std::string> lines;
  if (admob && admob->status == "error") lines.push_back(localized("AdMob: error"));
  if (insights && insights->status == "error") lines.push_back(localized("Play: error"));
  return joinedLines(lines);
}

std::optional<std::string> PortfolioAggregates::notices() const {
  std::vector<std::string> lines;
  if (admob) {
    if (admob->status == "needsReauth") lines.push_back(localized("AdMob: Google sign-in needed"));
    if (admob->status == "needsApiEnabled") lines.push_back(localized("AdMob: API not enabled"));
  }
  if (insights) {
    if (insights->status == "needsPermission") lines.push_back(localized("Play Insights: no access to the reports bucket"));
    if (insights->status == "badUri") lines.push_back(localized("Play Insights: reports bucket address is wrong"));
  }
  if (dau) {
    if (dau->status == "partial") lines.push_back(localized("DAU: some apps aren't connected to Firebase yet"));
    if (dau->status == "error") lines.push_back(localized("DAU: not available (needs a Google service account and Firebase)"));
  }
  return joinedLines(lines);
}

JSONValue PortfolioAggregates::json() const {
  JSONValue revenue;
  if (admob && admob->status == "ok") {
    revenue = JSONValue::object({{"currency", admob->currency},
                                 {"d7", admob->total7d},
                                 {"d7_vs_prior_pct", numberOrNull(admob->total7dVsPriorPct)},
                                 {"d30", admob->total30d},
                                 {"d30_vs_prior_pct", numberOrNull(admob->total30dVsPriorPct)}});
  }
  JSONValue installs;
  if (insights && insights->status == "ok") {
    installs = JSONValue::object({{"net_7d", numberOrNull(insights->netInstalls7d)},
                                  {"avg_rating", numberOrNull(insights->averageAppRating)}});
  }
  JSONValue users;
  if (dau && dau->status == "ok")
    users = JSONValue::object({{"today", dau->totalDauToday}, {"avg_30d", dau->totalDauAvg30d}});
  JSONValue crashTotals;
  if (crashes) crashTotals = JSONValue::object({{"urgent", crashes->totalUrgentAll.value_or(crashes->totalUrgent)}});
  JSONValue reviewTotals;
  if (reviews) reviewTotals = JSONValue::object({{"unanswered", reviews->totalUnanswered}});
  JSONValue::Array top;
  for (const auto& app : rankedApps()) {
    if (top.size() == 8) break;
    top.push_back(app.json());
  }
  return JSONValue::object({{"revenue", revenue},
                            {"installs", installs},
                            {"dau", users},
                            {"crashes", crashTotals},
                            {"reviews", reviewTotals},
                            {"top_apps", JSONValue(std::move(top))}});
}

}  // namespace tw
