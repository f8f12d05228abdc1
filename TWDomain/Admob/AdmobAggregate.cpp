#include "TWDomain/Admob/AdmobAggregate.hpp"

#include <algorithm>
#include <array>

#include "TWCore/PythonRound.hpp"
#include "TWDomain/AppSummary.hpp"

namespace tw {

namespace {

constexpr std::array<std::pair<AdmobPortfolioStatus, const char*>, 6> admobPortfolioStatusTexts{{
    {AdmobPortfolioStatus::ok, "ok"},
    {AdmobPortfolioStatus::needsReauth, "needs_reauth"},
    {AdmobPortfolioStatus::needsApiEnabled, "needs_api_enabled"},
    {AdmobPortfolioStatus::needsAdmobAccount, "needs_admob_account"},
    {AdmobPortfolioStatus::noAppsLinked, "no_apps_linked"},
    {AdmobPortfolioStatus::error, "error"},
}};

constexpr std::array<std::pair<AdmobAppStatus, const char*>, 7> admobAppStatusTexts{{
    {AdmobAppStatus::ok, "ok"},
    {AdmobAppStatus::needsReauth, "needs_reauth"},
    {AdmobAppStatus::needsApiEnabled, "needs_api_enabled"},
    {AdmobAppStatus::noAdmobSetup, "no_admob_setup"},
    {AdmobAppStatus::appNotLinked, "app_not_linked"},
    {AdmobAppStatus::noData, "no_data"},
    {AdmobAppStatus::error, "error"},
}};

double round4(double value) { return PythonRound::round(value, 4); }

template <class Value>
JSONValue admobOptionalJSON(const std::optional<Value>& value) {
  return value ? JSONValue(*value) : JSONValue();
}

JSONValue admobInstantJSON(const std::optional<Instant>& instant) {
  return instant ? JSONValue(ISODate::string(*instant)) : JSONValue();
}

template <class Item>
JSONValue admobListJSON(const std::vector<Item>& items) {
  JSONValue list = JSONValue::array();
  for (const Item& item : items) list.push(item.toJSON());
  return list;
}

CivilDay daysBefore(const CivilDay& day, std::int64_t count) {
  return CivilDay::fromJulianDayNumber(day.julianDayNumber() - count);
}

// (current − prior) ÷ prior × 100, one decimal; none unless the prior period earned something.
std::optional<double> changeAgainstPrior(double current, double prior) {
  if (!(prior > 0)) return std::nullopt;
  return PythonRound::round((current - prior) / prior * 100.0, 1);
}

struct DayFigures {
  double earnings = 0;
  std::int64_t impressions = 0;
};

DayFigures dayFigures(const AdmobAggregate::DayRows& days, const CivilDay& day) {
  DayFigures figures;
  auto found = days.find(day);
  if (found == days.end()) return figures;
  for (const AdmobRow* row : found->second) {
    figures.earnings += row->earningsUSD;
    figures.impressions += row->impressions;
  }
  return figures;
}

std::vector<const AdmobRow*> rowPointers(const std::vector<AdmobRow>& rows) {
  std::vector<const AdmobRow*> pointers;
  for (const AdmobRow& row : rows) pointers.push_back(&row);
  return pointers;
}

std::string currencyOrUSD(const std::string& code) { return code.empty() ? "USD" : code; }

// Today's eCPM divides the already rounded day earnings.
double ecpmOfRounded(double roundedEarnings, std::int64_t impressions) {
  return impressions > 0 ? round4(roundedEarnings / static_cast<double>(impressions) * 1000.0) : 0.0;
}

}  // namespace

std::string toString(AdmobPortfolioStatus status) {
  for (const auto& [entry, text] : admobPortfolioStatusTexts)
    if (entry == status) return text;
  return "error";
}

std::string toString(AdmobAppStatus status) {
  for (const auto& [entry, text] : admobAppStatusTexts)
    if (entry == status) return text;
  return "error";
}

std::optional<AdmobPortfolioStatus> admobPortfolioStatusFromString(std::string_view text) {
  for (const auto& [entry, wire] : admobPortfolioStatusTexts)
    if (text == wire) return entry;
  return std::nullopt;
}

JSONValue AdmobRevenuePoint::toJSON() const {
  return JSONValue::object({{"date", date},
                            {"earningsUSD", earningsUSD},
                            {"impressions", impressions},
                            {"ecpmUSD", ecpmUSD},
                            {"isPartial", isPartial}});
}

JSONValue AdmobAppEarningsSummary::toJSON() const {
  return JSONValue::object({{"appID", appID},
                            {"appName", appName},
                            {"todayEarnings", todayEarnings},
                            {"yesterdayEarnings", yesterdayEarnings},
                            {"weekEarnings", weekEarnings},
                            {"monthEarnings", monthEarnings},
                            {"impressionsToday", impressionsToday},
                            {"ecpmToday", ecpmToday},
                            {"currency", currency}});
}

JSONValue AdmobPortfolioResponse::toJSON() const {
  return JSONValue::object({{"status", toString(status)},
                            {"totalToday", totalToday},
                            {"totalYesterday", totalYesterday},
                            {"total7d", total7d},
                            {"total30d", total30d},
                            {"total7dVsPriorPct", admobOptionalJSON(total7dVsPriorPct)},
                            {"total30dVsPriorPct", admobOptionalJSON(total30dVsPriorPct)},
                            {"mediationAvailable", mediationAvailable},
                            {"mediationDetail", admobOptionalJSON(mediationDetail)},
                            {"mediationTotalToday", mediationTotalToday},
                            {"mediationTotal7d", mediationTotal7d},
                            {"mediationTotal30d", mediationTotal30d},
                            {"topEarners", admobListJSON(topEarners)},
                            {"perApp", admobListJSON(perApp)},
                            {"series", admobListJSON(series)},
                            {"currency", currency},
                            {"lastRefreshedAt", admobInstantJSON(lastRefreshedAt)},
                            {"todayProvisional", todayProvisional},
                            {"accountName", admobOptionalJSON(accountName)},
                            {"accountTimeZone", accountTimeZone},
                            {"linkedAppCount", linkedAppCount},
                            {"totalAppCount", totalAppCount},
                            {"activationURL", admobOptionalJSON(activationURL)},
                            {"detail", admobOptionalJSON(detail)}});
}

JSONValue AdmobAppResponse::toJSON() const {
  return JSONValue::object({{"status", toString(status)},
                            {"appID", appID},
                            {"admobAppID", admobOptionalJSON(admobAppID)},
                            {"today", today},
                            {"yesterday", yesterday},
                            {"weekTotal", weekTotal},
                            {"monthTotal", monthTotal},
                            {"weekVsPriorWeekPct", admobOptionalJSON(weekVsPriorWeekPct)},
                            {"monthVsPriorMonthPct", admobOptionalJSON(monthVsPriorMonthPct)},
                            {"mediationAvailable", mediationAvailable},
                            {"mediationDetail", admobOptionalJSON(mediationDetail)},
                            {"mediationToday", mediationToday},
                            {"mediationWeekTotal", mediationWeekTotal},
                            {"mediationMonthTotal", mediationMonthTotal},
                            {"series", admobListJSON(series)},
                            {"impressionsToday", impressionsToday},
                            {"ecpmToday", ecpmToday},
                            {"currency", currency},
                            {"accountTimeZone", accountTimeZone},
                            {"lastRefreshedAt", admobInstantJSON(lastRefreshedAt)},
                            {"todayProvisional", todayProvisional},
                            {"activationURL", admobOptionalJSON(activationURL)},
                            {"detail", admobOptionalJSON(detail)}});
}

namespace AdmobAggregate {

DayRows rowsByDay(const std::vector<const AdmobRow*>& rows) {
  DayRows days;
  for (const AdmobRow* row : rows) days[CivilDay::fromString(row->date).value_or(CivilDay::earliest)].push_back(row);
  return days;
}

double windowSum(const DayRows& days, const CivilDay& first, const CivilDay& last) {
  double sum = 0;
  for (std::int64_t day = first.julianDayNumber(); day <= last.julianDayNumber(); ++day)
    sum += dayFigures(days, CivilDay::fromJulianDayNumber(day)).earnings;
  return round4(sum);
}

std::vector<AdmobRevenuePoint> series(const DayRows& days, const CivilDay& first, const CivilDay& last,
                                      const CivilDay& today) {
  std::vector<AdmobRevenuePoint> points;
  for (std::int64_t number = first.julianDayNumber(); number <= last.julianDayNumber(); ++number) {
    const CivilDay day = CivilDay::fromJulianDayNumber(number);
    const DayFigures figures = dayFigures(days, day);
    AdmobRevenuePoint point;
    point.date = day.isoString();
    point.earningsUSD = round4(figures.earnings);
    point.impressions = figures.impressions;
    point.ecpmUSD =
        figures.impressions > 0 ? round4(figures.earnings / static_cast<double>(figures.impressions) * 1000.0) : 0.0;
    point.isPartial = day == today;
    points.push_back(std::move(point));
  }
  return points;
}

void sortByEarnings(std::vector<AdmobAppEarningsSummary>& summaries) {
  std::stable_sort(summaries.begin(), summaries.end(),
                   [](const AdmobAppEarningsSummary& a, const AdmobAppEarningsSummary& b) {
                     if (a.todayEarnings != b.todayEarnings) return a.todayEarnings > b.todayEarnings;
                     if (a.yesterdayEarnings != b.yesterdayEarnings) return a.yesterdayEarnings > b.yesterdayEarnings;
                     return a.appID < b.appID;
                   });
}

AdmobPortfolioResponse portfolio(const PortfolioInput& input) {
  const CivilDay& today = input.today;
  std::vector<AdmobRow> all = input.rows;
  all.insert(all.end(), input.mediation.rows.begin(), input.mediation.rows.end());
  const std::vector<const AdmobRow*> allRows = rowPointers(all);

  std::map<std::string, std::string> reverseLinks;
  for (const auto& [appId, entry] : input.linked) {
    if (entry.admobAppId && !entry.admobAppId->empty()) reverseLinks[*entry.admobAppId] = appId;
    if (entry.admobAppInternalId && !entry.admobAppInternalId->empty()) reverseLinks[*entry.admobAppInternalId] = appId;
  }
  std::map<std::string, std::string> names;
  for (const AppSummary& app : input.apps) names.emplace(app.id, app.name);
  std::map<std::string, std::vector<const AdmobRow*>> rowsOfApp;
  for (const AdmobRow* row : allRows) {
    if (!row->admobAppID) continue;
    if (auto linked = reverseLinks.find(*row->admobAppID); linked != reverseLinks.end())
      rowsOfApp[linked->second].push_back(row);
  }

  AdmobPortfolioResponse response(AdmobPortfolioStatus::ok);
  const DayRows days = rowsByDay(allRows);
  response.totalToday = windowSum(days, today, today);
  response.totalYesterday = windowSum(days, daysBefore(today, 1), daysBefore(today, 1));
  response.total7d = windowSum(days, daysBefore(today, 6), today);
  response.total30d = windowSum(days, daysBefore(today, 29), today);
  response.total7dVsPriorPct =
      changeAgainstPrior(response.total7d, windowSum(days, daysBefore(today, 13), daysBefore(today, 7)));
  response.total30dVsPriorPct =
      changeAgainstPrior(response.total30d, windowSum(days, daysBefore(today, 59), daysBefore(today, 30)));

  const DayRows mediationDays = rowsByDay(rowPointers(input.mediation.rows));
  response.mediationTotalToday = windowSum(mediationDays, today, today);
  response.mediationTotal7d = windowSum(mediationDays, daysBefore(today, 6), today);
  response.mediationTotal30d = windowSum(mediationDays, daysBefore(today, 29), today);
  response.mediationAvailable = input.mediation.available;
  response.mediationDetail = input.mediation.detail;

  const std::string currency = currencyOrUSD(input.currencyCode);
  for (const auto& [appId, rows] : rowsOfApp) {
    const DayRows appDays = rowsByDay(rows);
    AdmobAppEarningsSummary summary;
    summary.appID = appId;
    auto name = names.find(appId);
    summary.appName = name != names.end() ? name->second : appId;
    const DayFigures todayFigures = dayFigures(appDays, today);
    summary.todayEarnings = round4(todayFigures.earnings);
    summary.yesterdayEarnings = round4(dayFigures(appDays, daysBefore(today, 1)).earnings);
    summary.impressionsToday = todayFigures.impressions;
    summary.ecpmToday = ecpmOfRounded(summary.todayEarnings, summary.impressionsToday);
    summary.weekEarnings = windowSum(appDays, daysBefore(today, 6), today);
    summary.monthEarnings = windowSum(appDays, daysBefore(today, 29), today);
    summary.currency = currency;
    response.perApp.push_back(std::move(summary));
  }
  sortByEarnings(response.perApp);
  response.topEarners.assign(response.perApp.begin(),
                             response.perApp.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, response.perApp.size())));
  response.series = series(days, input.seriesStart, input.seriesEnd, today);
  response.currency = currency;
  response.accountTimeZone = input.timeZone;
  response.accountName = input.accountName;
  response.lastRefreshedAt = input.refreshedAt;
  response.todayProvisional = input.seriesEnd >= today;
  response.linkedAppCount = static_cast<std::int64_t>(input.linked.size());
  response.totalAppCount = input.totalAppCount;
  return response;
}

AdmobAppResponse app(const AppInput& input) {
  const CivilDay& today = input.today;
  std::vector<AdmobRow> all = input.rows;
  all.insert(all.end(), input.mediation.rows.begin(), input.mediation.rows.end());
  const std::vector<const AdmobRow*> allRows = rowPointers(all);
  const DayRows days = rowsByDay(allRows);
  const bool anyData = std::any_of(all.begin(), all.end(),
                                   [](const AdmobRow& row) { return row.impressions > 0 || row.earningsUSD > 0; });
  AdmobAppResponse response(anyData ? AdmobAppStatus::ok : AdmobAppStatus::noData, input.appId);
  const DayFigures todayFigures = dayFigures(days, today);
  response.today = round4(todayFigures.earnings);
  response.yesterday = round4(dayFigures(days, daysBefore(today, 1)).earnings);
  response.impressionsToday = todayFigures.impressions;
  response.ecpmToday = ecpmOfRounded(response.today, response.impressionsToday);
  response.weekTotal = windowSum(days, daysBefore(today, 6), today);
  response.monthTotal = windowSum(days, daysBefore(today, 29), today);
  response.weekVsPriorWeekPct =
      changeAgainstPrior(response.weekTotal, windowSum(days, daysBefore(today, 13), daysBefore(today, 7)));
  response.monthVsPriorMonthPct =
      changeAgainstPrior(response.monthTotal, windowSum(days, daysBefore(today, 59), daysBefore(today, 30)));

  const DayRows mediationDays = rowsByDay(rowPointers(input.mediation.rows));
  response.mediationToday = round4(dayFigures(mediationDays, today).earnings);
  response.mediationWeekTotal = windowSum(mediationDays, daysBefore(today, 6), today);
  response.mediationMonthTotal = windowSum(mediationDays, daysBefore(today, 29), today);
  response.mediationAvailable = input.mediation.available;
  response.mediationDetail = input.mediation.detail;

  response.series = series(days, input.seriesStart, input.seriesEnd, today);
  response.admobAppID = input.admobAppId;
  response.currency = currencyOrUSD(input.currencyCode);
  response.accountTimeZone = input.timeZone;
  response.lastRefreshedAt = input.refreshedAt;
  response.todayProvisional = input.seriesEnd >= today;
  return response;
}

}  // namespace AdmobAggregate
}  // namespace tw
