#include "TWDomain/Analytics/PlayInsightsService.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <spdlog/spdlog.h>

#include "TWCore/BoundedFanOut.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/PythonRound.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Analytics/PlayInsightsStateStore.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {

namespace {

constexpr std::array<std::pair<PlayInsightsStatus, const char*>, 6> playInsightsStatusTexts{{
    {PlayInsightsStatus::ok, "ok"},
    {PlayInsightsStatus::needsProvisioning, "needs_provisioning"},
    {PlayInsightsStatus::needsPermission, "needs_permission"},
    {PlayInsightsStatus::badUri, "bad_uri"},
    {PlayInsightsStatus::noData, "no_data"},
    {PlayInsightsStatus::error, "error"},
}};

TWLog::Logger playInsightsLog() { return TWLog::logger(Brand::appName, "play-insights"); }

template <class Value>
JSONValue playOptionalJSON(const std::optional<Value>& value) {
  return value ? JSONValue(*value) : JSONValue();
}

JSONValue audienceJSON(const AudienceSeries& audience) {
  JSONValue series = JSONValue::array();
  for (const InstallsPoint& point : audience.series)
    series.push(JSONValue::object({{"date", point.date},
                                   {"installs", point.installs},
                                   {"uninstalls", point.uninstalls},
                                   {"installedAudience", point.installedAudience}}));
  return JSONValue::object({{"installedAudience", audience.installedAudience},
                            {"installsWindow", audience.installsWindow},
                            {"uninstallsWindow", audience.uninstallsWindow},
                            {"series", std::move(series)},
                            {"asOf", playOptionalJSON(audience.asOf)}});
}

JSONValue funnelJSON(const AcquisitionFunnel& funnel) {
  JSONValue series = JSONValue::array();
  for (const AcquisitionPoint& point : funnel.series)
    series.push(JSONValue::object({{"date", point.date},
                                   {"storeListingVisitors", point.storeListingVisitors},
                                   {"storeListingAcquisitions", point.storeListingAcquisitions},
                                   {"installers", point.installers}}));
  return JSONValue::object({{"storeListingVisitorsWindow", funnel.storeListingVisitorsWindow},
                            {"storeListingAcquisitionsWindow", funnel.storeListingAcquisitionsWindow},
                            {"installersWindow", funnel.installersWindow},
                            {"visitorToInstallerPct", playOptionalJSON(funnel.visitorToInstallerPct)},
                            {"series", std::move(series)},
                            {"asOf", playOptionalJSON(funnel.asOf)}});
}

JSONValue qualityJSON(const QualitySnapshot& quality) {
  JSONValue distribution = JSONValue::object();
  for (const auto& [stars, count] : quality.distribution) distribution.set(stars, count);
  JSONValue series = JSONValue::array();
  for (const RatingPoint& point : quality.avgRatingSeries)
    series.push(JSONValue::object({{"date", point.date}, {"cumulativeAvgRating", point.cumulativeAvgRating}}));
  return JSONValue::object({{"cumulativeAvgRating", quality.cumulativeAvgRating},
                            {"ratingPointsWindow", quality.ratingPointsWindow},
                            {"distribution", std::move(distribution)},
                            {"avgRatingSeries", std::move(series)},
                            {"asOf", playOptionalJSON(quality.asOf)}});
}

template <class Section>
JSONValue optionalSectionJSON(const std::optional<Section>& section, JSONValue (*convert)(const Section&)) {
  return section ? convert(*section) : JSONValue();
}

PlayInsightsService::FetchOutcome playOutcome(PlayInsightsStatus status, std::optional<std::string> detail = std::nullopt) {
  return {status, std::move(detail), std::nullopt};
}

PlayInsightsPortfolioResponse emptyPortfolio(PlayInsightsStatus status, std::optional<std::string> detail = std::nullopt) {
  PlayInsightsPortfolioResponse response;
  response.status = status;
  response.detail = std::move(detail);
  return response;
}

}  // namespace

std::string toString(PlayInsightsStatus status) {
  for (const auto& [entry, text] : playInsightsStatusTexts)
    if (entry == status) return text;
  return "error";
}

std::optional<PlayInsightsStatus> playInsightsStatusFromString(std::string_view text) {
  for (const auto& [entry, wire] : playInsightsStatusTexts)
    if (text == wire) return entry;
  return std::nullopt;
}

JSONValue PlayInsightsAppResponse::toJSON() const {
  return JSONValue::object({{"status", toString(status)},
                            {"appID", appID},
                            {"packageName", playOptionalJSON(packageName)},
                            {"asOf", playOptionalJSON(asOf)},
                            {"audience", optionalSectionJSON(audience, audienceJSON)},
                            {"acquisition", optionalSectionJSON(acquisition, funnelJSON)},
                            {"quality", optionalSectionJSON(quality, qualityJSON)},
                            {"detail", playOptionalJSON(detail)}});
}

JSONValue PlayInsightsAppSummary::toJSON() const {
  return JSONValue::object({{"appID", appID},
                            {"appName", appName},
                            {"installedAudience", installedAudience},
                            {"netInstalls7d", playOptionalJSON(netInstalls7d)},
                            {"cumulativeAvgRating", cumulativeAvgRating},
                            {"ratingPointsWindow", ratingPointsWindow},
                            {"installsToday", playOptionalJSON(installsToday)},
                            {"installsYesterday", playOptionalJSON(installsYesterday)},
                            {"installsTodayPct", playOptionalJSON(installsTodayPct)}});
}

JSONValue PlayInsightsPortfolioResponse::toJSON() const {
  JSONValue rows = JSONValue::array();
  for (const PlayInsightsAppSummary& row : perApp) rows.push(row.toJSON());
  return JSONValue::object({{"status", toString(status)},
                            {"asOf", playOptionalJSON(asOf)},
                            {"totalInstalledAudience", totalInstalledAudience},
                            {"netInstalls7d", playOptionalJSON(netInstalls7d)},
                            {"averageAppRating", playOptionalJSON(averageAppRating)},
                            {"perApp", std::move(rows)},
                            {"detail", playOptionalJSON(detail)}});
}

std::vector<std::string> PlayInsightsService::reportMonths(const CivilDay& today, std::int64_t days) {
  const CivilDay first = CivilDay::fromJulianDayNumber(today.julianDayNumber() - (days - 1));
  std::vector<std::string> months;
  for (std::int64_t year = first.year, month = first.month;
       year < today.year || (year == today.year && month <= today.month);) {
    char text[16];
    std::snprintf(text, sizeof text, "%04lld%02lld", static_cast<long long>(year), static_cast<long long>(month));
    months.emplace_back(text);
    if (++month > 12) month = 1, ++year;
  }
  return months;
}

PlayInsightsAppSummary PlayInsightsService::installsSummary(const std::vector<InstallsPoint>& series) {
  PlayInsightsAppSummary summary;
  if (series.empty()) return summary;
  std::map<std::int64_t, std::int64_t> netByDay;
  for (const InstallsPoint& point : series) {
    const std::optional<CivilDay> day = CivilDay::fromString(point.date);
    if (!day) return summary;
    netByDay[day->julianDayNumber()] = point.installs - point.uninstalls;  // a later point of the day wins
  }
  const std::int64_t last = CivilDay::fromString(series.back().date)->julianDayNumber();
  auto netOf = [&](std::int64_t day) -> std::optional<std::int64_t> {
    auto found = netByDay.find(day);
    return found == netByDay.end() ? std::nullopt : std::optional(found->second);
  };
  summary.installsToday = netOf(last);
  summary.installsYesterday = netOf(last - 1);
  std::int64_t week = 0;
  bool complete = true;
  for (std::int64_t back = 0; back < 7 && complete; ++back) {
    const auto net = netOf(last - back);
    complete = net.has_value();
    week += net.value_or(0);
  }
  if (complete) summary.netInstalls7d = week;
  if (summary.installsToday && summary.installsYesterday && *summary.installsYesterday != 0) {
    const double yesterday = static_cast<double>(*summary.installsYesterday);
    summary.installsTodayPct = PythonRound::round(
        (static_cast<double>(*summary.installsToday) - yesterday) / std::abs(yesterday) * 100.0, 1);
  }
  return summary;
}

PlayInsightsService::FetchOutcome PlayInsightsService::fetch(const std::filesystem::path& projectFolder,
                                                             std::int64_t days, const CivilDay& today) const {
  const std::optional<PlayInsightsState> link = PlayInsightsStateStore::read(deps_.runtimeDir);
  if (!link || !link->bucketUri) return playOutcome(PlayInsightsStatus::needsProvisioning);
  const std::optional<std::string> packageName = deps_.readApplicationId(projectFolder);
  if (!packageName || packageName->empty()) return playOutcome(PlayInsightsStatus::noData);
  std::string token;
  try {
    token = deps_.loadPlaySA();
  } catch (const GoogleCredsError& failure) {
    return playOutcome(PlayInsightsStatus::error, failure.message());
  } catch (const std::exception& failure) {
    return playOutcome(PlayInsightsStatus::error, failure.what());
  }

  std::vector<InstallsRow> installs;
  std::vector<RatingsRow> ratings;
  std::vector<AcquisitionsRow> acquisitions;
  const std::vector<std::string> months = reportMonths(today, days);
  for (PlayInsightsCategory category : PlayInsightsGCS::allCategories()) {
    const std::string kind = toString(category);
    for (const std::string& month : months) {
      std::optional<std::string> bytes;
      try {
        bytes = deps_.fetchCsvBytesCached(token, {*link->bucketUri, category, *packageName, month});
      } catch (const PlayInsightsClientError& failure) {
        using Kind = PlayInsightsClientError::Kind;
        if (failure.kind() == Kind::badBucketUri) return playOutcome(PlayInsightsStatus::badUri, failure.message());
        if (failure.kind() == Kind::permission) return playOutcome(PlayInsightsStatus::needsPermission, failure.message());
        return playOutcome(PlayInsightsStatus::error, kind + ": " + failure.message());
      } catch (const std::exception& failure) {
        return playOutcome(PlayInsightsStatus::error, kind + ": " + failure.what());
      }
      if (!bytes) continue;
      if (bytes->size() > maxReportBytes)
        return playOutcome(PlayInsightsStatus::error, kind + ": report file " + month + " is larger than 32 MiB");
      if (category == PlayInsightsCategory::installs) {
        auto rows = PlayInsightsAggregate::installsRows(*bytes);
        installs.insert(installs.end(), rows.begin(), rows.end());
      } else if (category == PlayInsightsCategory::ratings) {
        auto rows = PlayInsightsAggregate::ratingsRows(*bytes);
        ratings.insert(ratings.end(), rows.begin(), rows.end());
      } else {
        auto rows = PlayInsightsAggregate::acquisitionsRows(*bytes);
        acquisitions.insert(acquisitions.end(), rows.begin(), rows.end());
      }
    }
  }
  const std::optional<std::string> asOf = PlayInsightsAggregate::latestDate(installs, ratings, acquisitions);
  if (!asOf) return playOutcome(PlayInsightsStatus::noData);
  Payload payload{PlayInsightsAggregate::audience(installs, *packageName, today, days),
                  PlayInsightsAggregate::funnel(acquisitions, *packageName, today, days),
                  PlayInsightsAggregate::quality(ratings, *packageName, today, days), *asOf, *packageName};
  return {PlayInsightsStatus::ok, std::nullopt, std::move(payload)};
}

PlayInsightsAppResponse PlayInsightsService::app(const std::string& appId, const std::filesystem::path& projectFolder,
                                                 std::int64_t days) const {
  FetchOutcome outcome = fetch(projectFolder, days, deps_.today());
  PlayInsightsAppResponse response;
  response.status = outcome.status;
  response.appID = appId;
  if (!outcome.payload) {
    response.detail = outcome.detail;
    return response;
  }
  response.packageName = outcome.payload->packageName;
  response.asOf = outcome.payload->asOf;
  response.audience = std::move(outcome.payload->audience);
  response.acquisition = std::move(outcome.payload->funnel);
  response.quality = std::move(outcome.payload->quality);
  return response;
}

PlayInsightsPortfolioResponse PlayInsightsService::portfolio() const {
  if (!PlayInsightsStateStore::read(deps_.runtimeDir)) return emptyPortfolio(PlayInsightsStatus::needsProvisioning);
  const auto [apps, folders] = deps_.scan();
  const CivilDay today = deps_.today();

  struct Candidate {
    const ScannedApp* app;
    std::filesystem::path folder;
  };
  std::vector<Candidate> candidates;
  for (const ScannedApp& app : apps) {
    if (!app.androidApplicationId || app.androidApplicationId->empty()) continue;
    for (const auto& [id, folder] : folders)
      if (id == app.appId) {
        candidates.push_back({&app, folder});
        break;
      }
  }
  std::vector<FetchOutcome> outcomes(candidates.size());
  forEachIndexBounded(candidates.size(), appsAtOnce,
                      [&](std::size_t index) { outcomes[index] = fetch(candidates[index].folder, 30, today); });

  PlayInsightsPortfolioResponse response = emptyPortfolio(PlayInsightsStatus::noData);
  std::optional<PlayInsightsPortfolioResponse> firstFailure;
  for (std::size_t index = 0; index < outcomes.size(); ++index) {
    const FetchOutcome& outcome = outcomes[index];
    const ScannedApp& app = *candidates[index].app;
    if (outcome.status == PlayInsightsStatus::needsPermission) {
      playInsightsLog()->error("play-insights permission error on {}; portfolio → needs_permission", app.appId);
      return emptyPortfolio(PlayInsightsStatus::needsPermission, outcome.detail);
    }
    if ((outcome.status == PlayInsightsStatus::error || outcome.status == PlayInsightsStatus::badUri) && !firstFailure)
      firstFailure = emptyPortfolio(outcome.status, outcome.detail);
    if (outcome.status != PlayInsightsStatus::ok || !outcome.payload) continue;
    const Payload& payload = *outcome.payload;
    if (!response.asOf || payload.asOf > *response.asOf) response.asOf = payload.asOf;
    PlayInsightsAppSummary summary = installsSummary(payload.audience.series);
    summary.appID = app.appId;
    summary.appName = app.name;
    summary.installedAudience = payload.audience.installedAudience;
    summary.cumulativeAvgRating = payload.quality.cumulativeAvgRating;
    summary.ratingPointsWindow = payload.quality.ratingPointsWindow;
    response.perApp.push_back(std::move(summary));
  }
  if (response.perApp.empty() && firstFailure) return *firstFailure;
  if (!response.perApp.empty()) response.status = PlayInsightsStatus::ok;

  std::int64_t netTotal = 0;
  bool everyNet = true;
  double ratingSum = 0;
  int rated = 0;
  for (const PlayInsightsAppSummary& summary : response.perApp) {
    response.totalInstalledAudience += summary.installedAudience;
    if (summary.netInstalls7d) netTotal += *summary.netInstalls7d;
    else everyNet = false;
    if (summary.ratingPointsWindow > 0 && summary.cumulativeAvgRating > 0) {
      ratingSum += summary.cumulativeAvgRating;
      ++rated;
    }
  }
  if (everyNet) response.netInstalls7d = netTotal;
  if (rated > 0) response.averageAppRating = PythonRound::round(ratingSum / rated, 2);
  return response;
}

PlayInsightsProvisionResponse PlayInsightsService::provision(const std::string& bucketUri,
                                                             const PlayInsightsProvisioning::Deps& deps) const {
  return PlayInsightsProvisioning::provision(bucketUri, deps, deps_.runtimeDir, deps_.now);
}

}  // namespace tw
