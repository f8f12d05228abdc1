#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"

namespace tw::TileTexts {

namespace {

std::string tileFilled(std::string format, const std::string& value) {
  const auto at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}

std::string tilePrintf(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Tenths of the magnitude over the unit, rounded half up: 999,950 of 1,000 gives 1000.0.
std::string tileTenths(std::uint64_t magnitude, std::uint64_t unit) {
  const std::uint64_t tenths = (magnitude + unit / 20) / (unit / 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::uint64_t tileMagnitude(std::int64_t value) {
  return value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
}

}  // namespace

std::string agentName(const std::optional<TWConfig>& config) {
  return config && config->effectiveCodingAgent() == "codex" ? "Codex" : "Claude";
}

std::string groupedInteger(std::int64_t value) {
  const std::string digits = std::to_string(tileMagnitude(value));
  std::string out;
  for (std::size_t index = 0; index < digits.size(); ++index) {
    if (index > 0 && (digits.size() - index) % 3 == 0) out += ',';
    out += digits[index];
  }
  return value < 0 ? "-" + out : out;
}

std::string numberText(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.2e18)
    return std::to_string(static_cast<long long>(value));
  return tilePrintf("%.1f", value);
}

// ---- Plan this week ----

std::string planDau(std::optional<std::int64_t> dau) {
  if (!dau) return dash;
  if (*dau < 1000) return std::to_string(*dau);
  if (*dau < 1000000) return tilePrintf("%.1fK", static_cast<double>(*dau) / 1000.0);
  return tilePrintf("%.1fM", static_cast<double>(*dau) / 1000000.0);
}

std::vector<TileCell> planRow(const RankApps::RankedApp& app, int position, const std::optional<std::string>& currency) {
  std::vector<TileCell> cells;
  cells.push_back({localizedFormat("%lld", {position}), TileTone::tertiary});
  cells.push_back({app.slug, TileTone::primary});
  cells.push_back({tilePrintf("%.2f", app.score), TileTone::secondary});
  if (!app.crashesUrgency) {
    cells.push_back({dash, TileTone::tertiary});
  } else {
    const double urgency = *app.crashesUrgency;
    cells.push_back({numberText(urgency), urgency > 0 ? TileTone::red : TileTone::tertiary});
  }
  if (!app.netInstalls7d) {
    cells.push_back({dash, TileTone::tertiary});
  } else {
    const std::int64_t net = *app.netInstalls7d;
    cells.push_back({(net >= 1 ? "+" : "") + std::to_string(net), net < 0 ? TileTone::red : TileTone::green});
  }
  if (!app.unansweredReviews) {
    cells.push_back({dash, TileTone::tertiary});
  } else {
    cells.push_back({std::to_string(*app.unansweredReviews),
                     *app.unansweredReviews >= 1 ? TileTone::orange : TileTone::tertiary});
  }
  cells.push_back({app.admobRevenue30d ? TWFormatters::money(*app.admobRevenue30d, currency.value_or("USD")) : dash,
                   TileTone::secondary});
  cells.push_back({planDau(app.dauToday), TileTone::secondary});
  return cells;
}

// ---- Weekly digest ----

std::string digestRevenue(const std::optional<PortfolioAggregates::AdmobAnswer>& admob, bool thirtyDays) {
  if (!admob || admob->status != "ok") return dash;
  const std::optional<double> change = thirtyDays ? admob->total30dVsPriorPct : admob->total7dVsPriorPct;
  const std::string percent = change ? std::string(*change > 0 ? "+" : "") + numberText(*change) + "%" : dash;
  const std::string money = TWFormatters::money(thirtyDays ? admob->total30d : admob->total7d, admob->currency);
  return tileFilled(tileFilled(localized("%@ (%@ vs prior)"), money), percent);
}

std::vector<std::pair<std::string, std::string>> digestFigures(const PortfolioAggregates& aggregates) {
  std::vector<std::pair<std::string, std::string>> rows;
  rows.emplace_back(localized("Revenue (7d)"), digestRevenue(aggregates.admob, false));
  rows.emplace_back(localized("Revenue (30d)"), digestRevenue(aggregates.admob, true));
  const auto& insights = aggregates.insights;
  rows.emplace_back(localized("Net installs (7d)"), insights && insights->status == "ok" && insights->netInstalls7d
                                                         ? std::to_string(*insights->netInstalls7d)
                                                         : std::string(dash));
  const auto& dau = aggregates.dau;
  rows.emplace_back(localized("DAU (today / avg 30d)"),
                    dau && dau->status == "ok"
                        ? std::to_string(dau->totalDauToday) + " / " + numberText(dau->totalDauAvg30d)
                        : std::string(dash));
  rows.emplace_back(localized("Unanswered reviews"),
                    aggregates.reviews ? std::to_string(aggregates.reviews->totalUnanswered) : std::string(dash));
  rows.emplace_back(localized("Urgent crashes"),
                    aggregates.crashes ? std::to_string(aggregates.crashes->totalUrgentAll.value_or(
                                             aggregates.crashes->totalUrgent))
                                       : std::string(dash));
  rows.emplace_back(localized("Apps in focus"),
                    std::to_string(std::min<std::size_t>(8, aggregates.rankedApps().size())));
  return rows;
}

// ---- Top movers ----

std::string compactCount(std::int64_t value) {
  const std::uint64_t magnitude = tileMagnitude(value);
  const std::string sign = value < 0 ? "-" : "";
  if (magnitude < 1000) return std::to_string(value);
  if (magnitude < 1000000) return sign + tileTenths(magnitude, 1000) + "K";
  return sign + tileTenths(magnitude, 1000000) + "M";
}

std::string signedCompactCount(std::int64_t change) {
  if (change == 0) return "0";
  if (change > 0) return "+" + compactCount(change);
  return "\u2212" + compactCount(static_cast<std::int64_t>(std::min<std::uint64_t>(
                         tileMagnitude(change), static_cast<std::uint64_t>(INT64_MAX))));
}

std::string signedCount(std::int64_t change) {
  if (change == 0) return "0";
  const std::string grouped = groupedInteger(change);
  return change > 0 ? "+" + grouped : "\u2212" + grouped.substr(1);
}

std::string signedPercent(const char* format, double value) {
  return std::string(value >= 0 ? "+" : "\u2212") + tilePrintf(format, std::fabs(value)) + "%";
}

namespace {

std::vector<Mover> tileMoving(const std::vector<PlayInsightsAppSummary>& perApp) {
  std::vector<Mover> movers;
  for (const PlayInsightsAppSummary& app : perApp) {
    if (!app.installsToday || !app.installsYesterday || *app.installsToday == *app.installsYesterday) continue;
    movers.push_back({app, *app.installsToday - *app.installsYesterday});
  }
  return movers;
}

}  // namespace

MoverPick tileMovers(const std::vector<PlayInsightsAppSummary>& perApp) {
  std::vector<Mover> movers = tileMoving(perApp);
  std::stable_sort(movers.begin(), movers.end(), [](const Mover& a, const Mover& b) { return a.change > b.change; });
  MoverPick pick;
  if (!movers.empty() && movers.front().change >= 1) pick.gainer = movers.front();
  if (!movers.empty() && movers.back().change < 0) pick.loser = movers.back();
  return pick;
}

MoverLists modalMovers(const std::vector<PlayInsightsAppSummary>& perApp) {
  MoverLists lists;
  for (Mover& mover : tileMoving(perApp)) (mover.change > 0 ? lists.gainers : lists.losers).push_back(mover);
  std::stable_sort(lists.gainers.begin(), lists.gainers.end(),
                   [](const Mover& a, const Mover& b) { return a.change > b.change; });
  std::stable_sort(lists.losers.begin(), lists.losers.end(),
                   [](const Mover& a, const Mover& b) { return a.change < b.change; });
  return lists;
}

std::string moversStatusLine(const PlayInsightsPortfolioResponse& answer) {
  switch (answer.status) {
    case PlayInsightsStatus::ok: return {};
    case PlayInsightsStatus::noData: return localized("no Play data yet");
    case PlayInsightsStatus::needsPermission: return localized("Play bucket permission missing");
    case PlayInsightsStatus::needsProvisioning: return localized("no Play bucket linked yet");
    case PlayInsightsStatus::badUri:
    case PlayInsightsStatus::error: return answer.detail.value_or(toString(answer.status));
  }
  return {};
}

// ---- Attention ----

std::string attentionKindLabel(AttentionKind kind) {
  static const std::map<AttentionKind, std::string> labels{
      {AttentionKind::crash, localized("crash")},                  // Attention item kind badge
      {AttentionKind::review, localized("review")},                // Attention item kind badge: a user review
      {AttentionKind::cert, localized("cert")},                    // Attention item kind badge: a certificate
      {AttentionKind::staleRelease, localized("stale release")},   // Attention item kind badge
      {AttentionKind::failedDeploy, localized("deploy failed")}};  // Attention item kind badge
  return labels.at(kind);
}

std::string attentionSourceLabel(const std::string& key) {
  static const std::map<std::string, std::string> labels{{"crash", localized("crashes")},
                                                         {"review", localized("reviews")},
                                                         {"cert", localized("certs")},
                                                         {"stale_release", localized("release age")},
                                                         {"failed_deploy", localized("deploys")}};
  const auto found = labels.find(key);
  return found == labels.end() ? key : found->second;
}

TileTone attentionSeverityTone(AttentionSeverity severity) {
  switch (severity) {
    case AttentionSeverity::critical: return TileTone::red;
    case AttentionSeverity::warning: return TileTone::orange;
    case AttentionSeverity::info: return TileTone::blue;
  }
  return TileTone::blue;
}

TileTone attentionTotalTone(const AttentionCounts& counts) {
  if (counts.critical >= 1) return TileTone::red;
  if (counts.warning >= 1) return TileTone::orange;
  return TileTone::primary;
}

std::vector<std::string> attentionSourceChips(const std::map<std::string, AttentionSourceStatus>& sources) {
  std::vector<std::string> chips;
  for (const auto& entry : sources) {
    if (!entry.second.ok) {
      chips.push_back(tileFilled(localized("\u26a0 %@ unavailable"), attentionSourceLabel(entry.first)));
    } else if (entry.second.stale) {
      chips.push_back(tileFilled(localized("\u26a0 %@ stale"), attentionSourceLabel(entry.first)));
    }
  }
  return chips;
}

std::string attentionSummary(const PortfolioAttentionSnapshot& snapshot, Instant now) {
  const auto count = static_cast<long long>(snapshot.items.size());
  return (count == 1 ? localizedFormat("%lld item", {count}) : localizedFormat("%lld items", {count})) + " \u00b7 " +
         TWFormatters::shortAgo(snapshot.generatedAt, now);
}

// ---- Crash inbox ----

std::size_t crashVisibleCount(std::size_t total, bool expanded) {
  return expanded || total <= crashRowsShown ? total : crashRowsShown;
}

std::string crashStatusLabel(AppCrashError::Status status) {
  static const std::map<AppCrashError::Status, std::string> labels{
      {AppCrashError::Status::needsCrashlyticsExport, localized("need BQ export")},
      {AppCrashError::Status::awaitingFirstEvent, localized("awaiting first crash")},
      {AppCrashError::Status::needsReauth, localized("need re-auth")},
      {AppCrashError::Status::error, localized("errored")}};
  const auto found = labels.find(status);
  return found == labels.end() ? toString(status) : found->second;
}

std::vector<std::pair<AppCrashError::Status, std::vector<AppCrashError>>> crashErrorGroups(
    const std::vector<AppCrashError>& errors) {
  std::map<std::string, std::pair<AppCrashError::Status, std::vector<AppCrashError>>> byRaw;
  for (const AppCrashError& error : errors) {
    auto& group = byRaw[toString(error.status)];
    group.first = error.status;
    group.second.push_back(error);
  }
  std::vector<std::pair<AppCrashError::Status, std::vector<AppCrashError>>> groups;
  for (auto& entry : byRaw) groups.push_back(std::move(entry.second));
  return groups;
}

std::string crashSummary(const PortfolioCrashSnapshot& snapshot, Instant now) {
  const auto listed = static_cast<long long>(snapshot.topCrashes.size());
  std::string text =
      localizedFormat("top %lld of %lld crashes", {listed, static_cast<long long>(snapshot.totalUrgentAll.value_or(listed))});
  if (snapshot.fetchedAt) text += " \u00b7 " + TWFormatters::shortAgo(snapshot.fetchedAt, now);
  return text;
}

std::string crashCounts(const CrashItem& crash) {
  const std::string events =
      tileFilled(localized(crash.eventCount == 1 ? "%@ event" : "%@ events"), groupedInteger(crash.eventCount));
  const std::string users =
      tileFilled(localized(crash.userCount == 1 ? "%@ user" : "%@ users"), groupedInteger(crash.userCount));
  return events + " \u00b7 " + users;
}

std::string crashPlatformBadge(const std::string& platform) { return platform == "ANDROID" ? "Android" : "iOS"; }

std::string crashUrgency(double score) {
  if (!std::isfinite(score) || std::fabs(score) >= 9.2e18) return dash;
  return std::to_string(static_cast<long long>(std::trunc(score)));
}

// ---- Review inbox ----

std::string reviewStars(std::optional<std::int64_t> rating) {
  const std::int64_t filled = std::clamp<std::int64_t>(rating.value_or(0), 0, 5);
  std::string stars;
  for (std::int64_t index = 0; index < filled; ++index) stars += "\u2605";
  for (std::int64_t index = filled; index < 5; ++index) stars += "\u2606";
  return stars;
}

std::string reviewInboxSummary(std::int64_t unanswered, std::size_t apps) {
  return localizedFormat(apps == 1 ? "%lld unanswered across %lld app" : "%lld unanswered across %lld apps",
                         {static_cast<long long>(unanswered), static_cast<long long>(apps)});
}

std::string appCount(std::int64_t apps) {
  return localizedFormat(apps == 1 ? "%lld app" : "%lld apps", {static_cast<long long>(apps)});
}

// ---- Snapshot age ----

std::optional<SnapshotAge> snapshotAge(const std::optional<Instant>& fetchedAt, bool stale, const std::string& what,
                                       Instant now, const std::string& fetchedText) {
  if (!fetchedAt) return std::nullopt;
  const std::string age = TWFormatters::shortAgo(fetchedAt, now);
  if (stale) {
    return SnapshotAge{
        tileFilled(localized("\u26a0 stale \u00b7 %@"), age),
        tileFilled(tileFilled(localized("Last %@ was %@ \u2014 the daily sweep may be failing. Click \u21bb to re-run it."),
                              what),
                   age),
        true};
  }
  return SnapshotAge{tileFilled(localized("as of %@"), age),
                     tileFilled(tileFilled(localized("Last %@: %@"), what), fetchedText), false};
}

}  // namespace tw::TileTexts
