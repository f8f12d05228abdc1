// The two pure steps of the crash sweep: one app's rows into scored issues, the portfolio's
// issues into the ranked top list.
#include <algorithm>
#include <limits>
#include <numeric>
#include <set>
#include <unordered_map>

#include "TWDomain/Analytics/CrashAggregator.hpp"

namespace tw {

namespace {

// Counts come from BigQuery: a sum or a score past the 64-bit range stops at its edge instead
// of wrapping into a negative urgency.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

struct CrashGroupKey {
  std::string platform;
  std::string issueId;
  bool operator==(const CrashGroupKey&) const = default;
};

struct CrashGroupKeyHash {
  std::size_t operator()(const CrashGroupKey& key) const {
    const std::size_t first = std::hash<std::string>{}(key.platform);
    return first ^ (std::hash<std::string>{}(key.issueId) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
  }
};

AggregatedCrashItem aggregatedGroup(const std::vector<const CrashItem*>& rows, const std::string& appId,
                                    const std::string& appName, const std::optional<std::string>& currentVersion) {
  const CrashItem* representative = rows.front();
  std::int64_t events = 0;
  std::int64_t users = 0;
  std::optional<std::string> latest;
  std::optional<std::string> first;
  std::set<std::string> versions;
  for (const CrashItem* row : rows) {
    if (row->eventCount > representative->eventCount) representative = row;
    events = saturatingAdd(events, row->eventCount);
    users = saturatingAdd(users, row->userCount);
    if (row->latestAt && (!latest || *row->latestAt > *latest)) latest = row->latestAt;
    if (row->firstAt && (!first || *row->firstAt < *first)) first = row->firstAt;
    if (row->version && !row->version->empty()) versions.insert(*row->version);
  }
  const bool current = currentVersion && versions.contains(*currentVersion);
  std::int64_t score = saturatingAdd(saturatingMultiply(users, 100), events);
  if (current) score = saturatingMultiply(score, 10);

  AggregatedCrashItem item;
  item.crash = *representative;
  item.crash.eventCount = events;
  item.crash.userCount = users;
  item.crash.latestAt = latest;
  item.crash.firstAt = first;
  item.appId = appId;
  item.appName = appName;
  item.urgencyScore = static_cast<double>(score);
  item.isCurrentVersion = current;
  item.versions.assign(versions.begin(), versions.end());
  item.appCurrentVersion = currentVersion;
  return item;
}

}  // namespace

std::vector<AggregatedCrashItem> CrashAggregator::aggregateCrashes(const std::vector<CrashItem>& rows,
                                                                   const std::string& appId,
                                                                   const std::string& appName,
                                                                   const std::optional<std::string>& currentVersion) {
  std::vector<CrashGroupKey> keyOrder;
  std::unordered_map<CrashGroupKey, std::vector<const CrashItem*>, CrashGroupKeyHash> groups;
  for (const CrashItem& row : rows) {
    CrashGroupKey key{row.platform, row.issueId};
    auto [entry, inserted] = groups.try_emplace(key);
    if (inserted) keyOrder.push_back(std::move(key));
    entry->second.push_back(&row);
  }
  std::vector<AggregatedCrashItem> items;
  items.reserve(keyOrder.size());
  for (const CrashGroupKey& key : keyOrder) items.push_back(aggregatedGroup(groups.at(key), appId, appName, currentVersion));
  return items;
}

CrashAggregator::Ranking CrashAggregator::rankCrashes(const std::vector<AggregatedCrashItem>& items) {
  std::vector<AggregatedCrashItem> sorted = items;
  // Scores come from integers, so none is NaN; stable_sort keeps ties in portfolio order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const AggregatedCrashItem& a, const AggregatedCrashItem& b) { return a.urgencyScore > b.urgencyScore; });
  if (sorted.size() > topCrashLimit) sorted.resize(topCrashLimit);
  std::set<std::string> apps;
  for (const AggregatedCrashItem& item : sorted) apps.insert(item.appId);
  Ranking ranking;
  ranking.totalUrgent = static_cast<std::int64_t>(sorted.size());
  ranking.totalUrgentAll = static_cast<std::int64_t>(items.size());
  ranking.appsWithCrashes = static_cast<std::int64_t>(apps.size());
  ranking.topCrashes = std::move(sorted);
  return ranking;
}

}  // namespace tw
