#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/CivilDay.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Admob/AdmobStateStore.hpp"
#include "TWIntegrations/Google/AdmobRow.hpp"

namespace tw {

struct AppSummary;

struct AdmobRevenuePoint {
  std::string date;  // yyyy-MM-dd
  double earningsUSD = 0;
  std::int64_t impressions = 0;
  double ecpmUSD = 0;
  bool isPartial = false;
  JSONValue toJSON() const;
  bool operator==(const AdmobRevenuePoint&) const = default;
};

struct AdmobAppEarningsSummary {
  std::string appID;
  std::string appName;
  double todayEarnings = 0;
  double yesterdayEarnings = 0;
  double weekEarnings = 0;
  double monthEarnings = 0;
  std::int64_t impressionsToday = 0;
  double ecpmToday = 0;
  std::string currency = "USD";
  JSONValue toJSON() const;
  bool operator==(const AdmobAppEarningsSummary&) const = default;
};

// Wire strings: "ok", "needs_reauth", "needs_api_enabled", "needs_admob_account", "no_apps_linked", "error".
enum class AdmobPortfolioStatus { ok, needsReauth, needsApiEnabled, needsAdmobAccount, noAppsLinked, error };
// Wire strings: "ok", "needs_reauth", "needs_api_enabled", "no_admob_setup", "app_not_linked", "no_data", "error".
enum class AdmobAppStatus { ok, needsReauth, needsApiEnabled, noAdmobSetup, appNotLinked, noData, error };
std::string toString(AdmobPortfolioStatus status);
std::string toString(AdmobAppStatus status);
std::optional<AdmobPortfolioStatus> admobPortfolioStatusFromString(std::string_view text);

struct AdmobPortfolioResponse {
  AdmobPortfolioStatus status = AdmobPortfolioStatus::error;
  double totalToday = 0;
  double totalYesterday = 0;
  double total7d = 0;
  double total30d = 0;
  std::optional<double> total7dVsPriorPct;
  std::optional<double> total30dVsPriorPct;
  bool mediationAvailable = false;
  std::optional<std::string> mediationDetail;
  double mediationTotalToday = 0;
  double mediationTotal7d = 0;
  double mediationTotal30d = 0;
  std::vector<AdmobAppEarningsSummary> topEarners;
  std::vector<AdmobAppEarningsSummary> perApp;
  std::vector<AdmobRevenuePoint> series;
  std::string currency = "USD";
  std::optional<Instant> lastRefreshedAt;
  bool todayProvisional = true;
  std::optional<std::string> accountName;
  std::string accountTimeZone;
  std::int64_t linkedAppCount = 0;
  std::int64_t totalAppCount = 0;
  std::optional<std::string> activationURL;
  std::optional<std::string> detail;

  AdmobPortfolioResponse() = default;
  explicit AdmobPortfolioResponse(AdmobPortfolioStatus initial) : status(initial) {}
  // Keyed by field name, absent fields as null, the time as ISO text.
  JSONValue toJSON() const;
  bool operator==(const AdmobPortfolioResponse&) const = default;
};

struct AdmobAppResponse {
  AdmobAppStatus status = AdmobAppStatus::error;
  std::string appID;
  std::optional<std::string> admobAppID;
  double today = 0;
  double yesterday = 0;
  double weekTotal = 0;
  double monthTotal = 0;
  std::optional<double> weekVsPriorWeekPct;
  std::optional<double> monthVsPriorMonthPct;
  bool mediationAvailable = false;
  std::optional<std::string> mediationDetail;
  double mediationToday = 0;
  double mediationWeekTotal = 0;
  double mediationMonthTotal = 0;
  std::vector<AdmobRevenuePoint> series;
  std::int64_t impressionsToday = 0;
  double ecpmToday = 0;
  std::string currency = "USD";
  std::string accountTimeZone;
  std::optional<Instant> lastRefreshedAt;
  bool todayProvisional = true;
  std::optional<std::string> activationURL;
  std::optional<std::string> detail;

  AdmobAppResponse() = default;
  AdmobAppResponse(AdmobAppStatus initial, std::string app) : status(initial), appID(std::move(app)) {}
  JSONValue toJSON() const;
  bool operator==(const AdmobAppResponse&) const = default;
};

// AdMob report rows into the revenue answers. Pure: the caller decides today, the series range
// and the refresh time.
namespace AdmobAggregate {

using DayRows = std::map<CivilDay, std::vector<const AdmobRow*>>;

struct Mediation {
  std::vector<AdmobRow> rows;
  bool available = false;
  std::optional<std::string> detail;
};

struct PortfolioInput {
  std::vector<AdmobRow> rows;
  std::vector<AppSummary> apps;
  std::map<std::string, AdmobAppEntry> linked;
  std::optional<std::string> accountName;
  CivilDay today;
  CivilDay seriesStart;
  CivilDay seriesEnd;
  Instant refreshedAt{};
  std::int64_t totalAppCount = 0;
  std::string currencyCode;
  std::string timeZone;
  Mediation mediation;
};

struct AppInput {
  std::vector<AdmobRow> rows;
  std::string appId;
  std::optional<std::string> admobAppId;
  CivilDay today;
  CivilDay seriesEnd;
  CivilDay seriesStart;
  Instant refreshedAt{};
  std::string currencyCode;
  std::string timeZone;
  Mediation mediation;
};

DayRows rowsByDay(const std::vector<const AdmobRow*>& rows);
double windowSum(const DayRows& days, const CivilDay& first, const CivilDay& last);
std::vector<AdmobRevenuePoint> series(const DayRows& days, const CivilDay& first, const CivilDay& last,
                                      const CivilDay& today);
void sortByEarnings(std::vector<AdmobAppEarningsSummary>& summaries);
AdmobPortfolioResponse portfolio(const PortfolioInput& input);
AdmobAppResponse app(const AppInput& input);

}  // namespace AdmobAggregate
}  // namespace tw
