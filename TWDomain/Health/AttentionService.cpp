#include "TWDomain/Health/AttentionService.hpp"

#include <algorithm>

#include "TWCore/TWLog.hpp"

namespace tw {

namespace {

JSONValue optionalJSONText(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }
JSONValue optionalJSONInstant(const std::optional<Instant>& at) {
  return at ? JSONValue(ISODate::plain(*at)) : JSONValue();
}

}  // namespace

std::string toString(AttentionKind kind) {
  switch (kind) {
    case AttentionKind::crash: return "crash";
    case AttentionKind::review: return "review";
    case AttentionKind::cert: return "cert";
    case AttentionKind::staleRelease: return "stale_release";
    case AttentionKind::failedDeploy: return "failed_deploy";
  }
  return "crash";
}

std::optional<AttentionKind> attentionKindFromString(std::string_view text) {
  for (auto kind : {AttentionKind::crash, AttentionKind::review, AttentionKind::cert, AttentionKind::staleRelease,
                    AttentionKind::failedDeploy}) {
    if (toString(kind) == text) return kind;
  }
  return std::nullopt;
}

std::string toString(AttentionSeverity severity) {
  switch (severity) {
    case AttentionSeverity::critical: return "critical";
    case AttentionSeverity::warning: return "warning";
    case AttentionSeverity::info: return "info";
  }
  return "info";
}

std::optional<AttentionSeverity> attentionSeverityFromString(std::string_view text) {
  for (auto severity : {AttentionSeverity::critical, AttentionSeverity::warning, AttentionSeverity::info}) {
    if (toString(severity) == text) return severity;
  }
  return std::nullopt;
}

JSONValue AttentionItem::toJSON() const {
  return JSONValue::object({
      {"id", id},
      {"kind", toString(kind)},
      {"appId", optionalJSONText(appId)},
      {"appName", optionalJSONText(appName)},
      {"severity", toString(severity)},
      {"title", title},
      {"subtitle", optionalJSONText(subtitle)},
      {"detail", optionalJSONText(detail)},
      {"route", route},
      {"occurredAt", optionalJSONInstant(occurredAt)},
      {"sortKey", sortKey},
  });
}

JSONValue AttentionSourceStatus::toJSON() const {
  return JSONValue::object({{"fetchedAt", optionalJSONInstant(fetchedAt)}, {"stale", stale}, {"ok", ok}});
}

JSONValue AttentionCounts::toJSON() const {
  return JSONValue::object({{"critical", critical}, {"warning", warning}, {"info", info}, {"total", total}});
}

JSONValue PortfolioAttentionSnapshot::toJSON() const {
  JSONValue::Array itemList;
  for (const auto& item : items) itemList.push_back(item.toJSON());
  JSONValue::Object sourceMap;
  for (const auto& [key, status] : sources) sourceMap.emplace(key, status.toJSON());
  return JSONValue::object({
      {"generatedAt", ISODate::plain(generatedAt)},
      {"items", JSONValue(std::move(itemList))},
      {"counts", counts.toJSON()},
      {"sources", JSONValue(std::move(sourceMap))},
  });
}

double AttentionService::sortKeyFor(AttentionSeverity severity, double secondary) {
  static const std::map<AttentionSeverity, double> severityWeight = {
      {AttentionSeverity::critical, 0.0}, {AttentionSeverity::warning, 1.0}, {AttentionSeverity::info, 2.0}};
  auto weight = severityWeight.find(severity);
  const double base = weight == severityWeight.end() ? 2'000'000'000.0 : weight->second * 1'000'000'000.0;
  return base - secondary;
}

PortfolioAttentionSnapshot AttentionService::snapshot() const {
  const std::vector<ScannedApp> apps = deps_.scanApps();
  NameMap names;
  std::vector<std::string> appIds;
  for (const auto& app : apps) {
    names.emplace(app.id, app.name);  // the first name of an id wins
    appIds.push_back(app.id);
  }
  const Instant now = deps_.now();

  Collection collection;
  collectCrashes(collection, names, now);
  collectReviews(collection, names, now);
  collectCerts(collection, now);
  collectStaleReleases(collection, appIds, names, now);
  collectFailedDeploys(collection, names, now);

  std::vector<AttentionItem>& items = collection.items;
  std::stable_sort(items.begin(), items.end(),
                   [](const AttentionItem& a, const AttentionItem& b) { return a.sortKey < b.sortKey; });
  if (items.size() > maxItems) {
    TWLog::logger("Tidewell", "attention")->info("attention: truncating {} items to {}", items.size(), maxItems);
    items.resize(maxItems);
  }

  AttentionCounts counts;
  for (const auto& item : items) {
    switch (item.severity) {
      case AttentionSeverity::critical: ++counts.critical; break;
      case AttentionSeverity::warning: ++counts.warning; break;
      case AttentionSeverity::info: ++counts.info; break;
    }
  }
  counts.total = static_cast<std::int64_t>(items.size());
  return {now, std::move(items), counts, std::move(collection.sources)};
}

}  // namespace tw
