#include "TWDomain/Health/RankApps.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace tw {

namespace {

struct Metric {
  const char* key;
  bool inverted;
};

// The order fixes the components' order and the score's terms.
constexpr Metric kRankMetrics[] = {
    {"crashes_urgency", false}, {"unanswered_reviews", false}, {"net_installs_7d_inv", true},
    {"admob_revenue_30d", false}, {"dau_today", false},        {"last_release_age_days", false},
};

template <class T>
JSONValue optionalNumber(const std::optional<T>& value) {
  return value ? JSONValue(*value) : JSONValue();
}

}  // namespace

JSONValue RankApps::RankedApp::json() const {
  return JSONValue::object({
      {"slug", slug},
      {"score", score},
      {"dau_today", optionalNumber(dauToday)},
      {"dau_avg_30d", optionalNumber(dauAvg30d)},
      {"crashes_urgency", optionalNumber(crashesUrgency)},
      {"unanswered_reviews", optionalNumber(unansweredReviews)},
      {"net_installs_7d", optionalNumber(netInstalls7d)},
      {"last_release_age_days", optionalNumber(lastReleaseAgeDays)},
      {"admob_revenue_30d", optionalNumber(admobRevenue30d)},
  });
}

double RankApps::weight(const std::string& metric) {
  static const std::map<std::string, double> weights = {
      {"crashes_urgency", 1.0},   {"unanswered_reviews", 1.0}, {"net_installs_7d_inv", 1.0},
      {"admob_revenue_30d", 1.0}, {"dau_today", 1.0},          {"last_release_age_days", 1.0},
  };
  auto found = weights.find(metric);
  return found == weights.end() ? 1.0 : found->second;
}

std::pair<double, double> RankApps::meanAndStandardDeviation(const std::vector<double>& values) {
  if (values.empty()) return {0, 0};
  double sum = 0;
  for (double value : values) sum += value;
  const double mean = sum / static_cast<double>(values.size());
  double squares = 0;
  for (double value : values) squares += (value - mean) * (value - mean);
  return {mean, std::sqrt(squares / static_cast<double>(values.size()))};
}

std::vector<RankApps::RankedApp> RankApps::rank(const Inputs& inputs) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  auto collect = [&](const std::string& id) {
    if (!id.empty() && seen.insert(id).second) ids.push_back(id);
  };
  if (inputs.crashes)
    for (const auto& row : inputs.crashes->topCrashes) collect(row.appId);
  if (inputs.playInsights)
    for (const auto& row : *inputs.playInsights) collect(row.appID);
  if (inputs.dau)
    for (const auto& row : *inputs.dau) collect(row.appId);
  if (inputs.admob)
    for (const auto& row : *inputs.admob) collect(row.appID);
  if (inputs.reviews)
    for (const auto& bucket : inputs.reviews->apps) collect(bucket.appId);
  if (inputs.releaseAges)
    for (const auto& row : *inputs.releaseAges) collect(row.appId);
  if (ids.empty()) return {};

  // Per metric: app id -> value (before inversion). The last row that gives a value wins, but
  // crash urgencies add up.
  std::map<std::string, std::map<std::string, double>> values;
  std::map<std::string, DauRow> dauRows;
  std::map<std::string, PlayRow> playRows;
  std::map<std::string, AdmobRow> admobRows;
  std::map<std::string, ReleaseAgeAppSummary> ageRows;
  if (inputs.crashes)
    for (const auto& row : inputs.crashes->topCrashes) values["crashes_urgency"][row.appId] += row.urgencyScore;
  if (inputs.reviews) {
    for (const auto& bucket : inputs.reviews->apps)
      values["unanswered_reviews"][bucket.appId] = static_cast<double>(bucket.android.size() + bucket.ios.size());
  }
  if (inputs.playInsights) {
    for (const auto& row : *inputs.playInsights) {
      playRows[row.appID] = row;
      if (row.netInstalls7d) values["net_installs_7d_inv"][row.appID] = static_cast<double>(*row.netInstalls7d);
    }
  }
  if (inputs.admob) {
    for (const auto& row : *inputs.admob) {
      admobRows[row.appID] = row;
      values["admob_revenue_30d"][row.appID] = row.monthEarnings;
    }
  }
  if (inputs.dau) {
    for (const auto& row : *inputs.dau) {
      dauRows[row.appId] = row;
      if (row.status == "ok") values["dau_today"][row.appId] = static_cast<double>(row.dauToday.value_or(0));
    }
  }
  if (inputs.releaseAges) {
    for (const auto& row : *inputs.releaseAges) {
      ageRows[row.appId] = row;
      if (row.lastReleaseAgeDays) values["last_release_age_days"][row.appId] = static_cast<double>(*row.lastReleaseAgeDays);
    }
  }

  std::map<std::string, std::pair<double, double>> spread;
  std::map<std::string, std::map<std::string, double>> signedValues;
  for (const Metric& metric : kRankMetrics) {
    std::vector<double> list;
    for (const auto& id : ids) {
      auto found = values[metric.key].find(id);
      if (found == values[metric.key].end()) continue;
      const double value = metric.inverted ? -found->second : found->second;
      signedValues[metric.key][id] = value;
      list.push_back(value);
    }
    spread[metric.key] = meanAndStandardDeviation(list);
  }

  std::vector<RankedApp> ranked;
  for (const auto& id : ids) {
    RankedApp app;
    app.slug = id;
    for (const Metric& metric : kRankMetrics) {
      const double metricWeight = weight(metric.key);
      auto found = signedValues[metric.key].find(id);
      if (found == signedValues[metric.key].end()) {
        app.components.push_back({metric.key, 0, 0, metricWeight});
        continue;
      }
      const auto [mean, deviation] = spread[metric.key];
      const double z = deviation != 0 ? (found->second - mean) / deviation : 0;
      app.score += metricWeight * z;
      app.components.push_back({metric.key, found->second, z, metricWeight});
    }
    if (auto row = dauRows.find(id); row != dauRows.end()) {
      app.dauToday = row->second.dauToday;
      app.dauAvg30d = row->second.dauAvg30d;
    }
    if (auto urgency = values["crashes_urgency"].find(id); urgency != values["crashes_urgency"].end())
      app.crashesUrgency = urgency->second;
    if (auto count = values["unanswered_reviews"].find(id); count != values["unanswered_reviews"].end())
      app.unansweredReviews = static_cast<std::int64_t>(count->second);
    if (auto row = playRows.find(id); row != playRows.end()) app.netInstalls7d = row->second.netInstalls7d;
    if (auto row = ageRows.find(id); row != ageRows.end()) app.lastReleaseAgeDays = row->second.lastReleaseAgeDays;
    if (auto row = admobRows.find(id); row != admobRows.end()) app.admobRevenue30d = row->second.monthEarnings;
    ranked.push_back(std::move(app));
  }

  // Highest score first; equal scores keep the order the ids were first seen. A score that is
  // not a number sorts as the lowest, so the order stays a strict weak one.
  auto sortKey = [](double score) { return std::isnan(score) ? -HUGE_VAL : score; };
  std::stable_sort(ranked.begin(), ranked.end(), [&](const RankedApp& a, const RankedApp& b) {
    return sortKey(a.score) > sortKey(b.score);
  });
  return ranked;
}

}  // namespace tw
