#include "TWDomain/Analytics/PlayInsightsAggregate.hpp"

#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "TWCore/Brand.hpp"
#include "TWCore/PythonRound.hpp"
#include "TWCore/TWLog.hpp"

namespace tw::PlayInsightsAggregate {

namespace {

constexpr std::size_t reportHeaderProbe = 512;

std::string lowerASCII(std::string_view text) {
  std::string lower(text);
  for (char& character : lower)
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
  return lower;
}

std::string_view trimSpacesAndTabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::string> utf16ToUTF8(const std::u16string& units) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8(nullptr, 0, &length, units.data(), static_cast<int32_t>(units.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(text.data(), length, nullptr, units.data(), static_cast<int32_t>(units.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return text;
}

bool namesPlayReportColumns(const std::u16string& units) {
  const auto probeLength = static_cast<int32_t>(std::min(units.size(), reportHeaderProbe));
  std::u16string lower(static_cast<std::size_t>(probeLength) * 2 + 8, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t written = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), units.data(), probeLength, "",
                                       &status);
  if (U_FAILURE(status)) return false;
  lower.resize(static_cast<std::size_t>(written));
  return lower.find(u"date") != std::u16string::npos && lower.find(u"package name") != std::u16string::npos;
}

// One date's rows summed; dates ascending, days without rows absent.
template <class Row>
std::map<std::string, std::vector<const Row*>> rowsByDayInWindow(const std::vector<Row>& rows,
                                                                  const std::string& packageName, CivilDay lastDay,
                                                                  std::int64_t days) {
  const CivilDay firstDay = lastDay.adding(-(days - 1));
  std::map<std::string, std::vector<const Row*>> byDate;
  for (const Row& row : rows) {
    if (row.packageName != packageName) continue;
    auto day = CivilDay::fromString(row.date);
    if (!day || *day < firstDay || *day > lastDay) continue;
    byDate[row.date].push_back(&row);
  }
  return byDate;
}

std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

template <class RowReader>
auto reportRows(std::string_view bytes, std::string_view kind, const std::vector<std::string_view>& expected,
                RowReader readRow) {
  using Row = decltype(readRow(std::declval<const CSVTable&>(), std::size_t{}));
  std::vector<Row> rows;
  const std::optional<std::string> text = decodeReport(bytes);
  if (!text) return rows;
  const CSVTable table = parseCSV(*text);
  if (table.rows.empty()) return rows;
  warnMissingColumns(kind, table, expected);
  rows.reserve(table.rows.size());
  for (std::size_t index = 0; index < table.rows.size(); ++index) rows.push_back(readRow(table, index));
  return rows;
}

}  // namespace

std::optional<std::size_t> CSVTable::column(std::string_view name) const {
  const std::string wanted = lowerASCII(name);
  std::optional<std::size_t> found;
  for (std::size_t index = 0; index < header.size(); ++index)
    if (lowerASCII(header[index]) == wanted) found = index;
  return found;
}

std::string_view CSVTable::cell(std::size_t row, std::optional<std::size_t> column) const {
  if (!column || *column >= rows[row].size()) return {};
  return rows[row][*column];
}

std::optional<std::string> decodeReport(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    bytes.remove_prefix(2);
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t index = 0; index < units.size(); ++index)
    units[index] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * index]) |
                                         (static_cast<unsigned char>(bytes[2 * index + 1]) << 8));
  if (!namesPlayReportColumns(units)) return std::nullopt;
  return utf16ToUTF8(units);
}

CSVTable parseCSV(std::string_view text) {
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> line;
  std::string current;
  bool inQuotes = false;
  auto endCell = [&] {
    line.push_back(std::move(current));
    current.clear();
  };
  auto endLine = [&] {
    endCell();
    if (!(line.size() == 1 && line.front().empty())) lines.push_back(std::move(line));
    line.clear();
  };
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char character = text[index];
    if (inQuotes) {
      if (character != '"') current += character;
      else if (index + 1 < text.size() && text[index + 1] == '"') current += '"', ++index;
      else inQuotes = false;
      continue;
    }
    if (character == '"') inQuotes = true;
    else if (character == ',') endCell();
    else if (character == '\n') endLine();
    else if (character == '\r') {
      if (index + 1 < text.size() && text[index + 1] == '\n') ++index;
      endLine();
    } else current += character;
  }
  if (!current.empty() || !line.empty()) endLine();

  CSVTable table;
  if (lines.empty()) return table;
  table.header = std::move(lines.front());
  table.rows.assign(std::make_move_iterator(lines.begin() + 1), std::make_move_iterator(lines.end()));
  return table;
}

std::string textCell(std::string_view cell) { return std::string(trimSpacesAndTabs(cell)); }

std::int64_t intCell(std::string_view cell) {
  std::string digits;
  digits.reserve(cell.size());
  for (char character : cell)
    if (character != ',') digits += character;
  std::string_view number = trimSpacesAndTabs(digits);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  if (number.empty() || number.front() == '+') return 0;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  return error == std::errc() && end == number.data() + number.size() ? value : 0;
}

double doubleCell(std::string_view cell) {
  std::string_view number = trimSpacesAndTabs(cell);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  // Only digits, a point and an exponent: "nan" and "inf" never become a value.
  if (number.empty() || number.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return 0;
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return 0;
  return value;
}

void warnMissingColumns(std::string_view kind, const CSVTable& table, const std::vector<std::string_view>& expected) {
  std::string missing;
  for (std::string_view name : expected) {
    if (table.column(name)) continue;
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  if (missing.empty()) return;
  TWLog::logger(Brand::appName, "play-insights")
      ->error("{} CSV is missing expected columns {} — every affected value parses as 0. Play may have renamed them; "
              "update the parser.",
              kind, missing);
}

std::vector<InstallsRow> installsRows(std::string_view bytes) {
  return reportRows(bytes, "installs",
                    {"Date", "Package Name", "Daily Device Installs", "Daily Device Uninstalls", "Active Device Installs"},
                    [columns = std::optional<std::vector<std::optional<std::size_t>>>()](const CSVTable& table,
                                                                                         std::size_t row) mutable {
                      if (!columns)
                        columns = {table.column("Date"), table.column("Package Name"),
                                   table.column("Daily Device Installs"), table.column("Daily Device Uninstalls"),
                                   table.column("Active Device Installs")};
                      const auto& at = *columns;
                      return InstallsRow{textCell(table.cell(row, at[0])), textCell(table.cell(row, at[1])),
                                         intCell(table.cell(row, at[2])), intCell(table.cell(row, at[3])),
                                         intCell(table.cell(row, at[4]))};
                    });
}

std::vector<RatingsRow> ratingsRows(std::string_view bytes) {
  return reportRows(bytes, "ratings", {"Date", "Package Name", "Daily Average Rating", "Total Average Rating"},
                    [columns = std::optional<std::vector<std::optional<std::size_t>>>()](const CSVTable& table,
                                                                                         std::size_t row) mutable {
                      if (!columns)
                        columns = {table.column("Date"), table.column("Package Name"),
                                   table.column("Daily Average Rating"), table.column("Total Average Rating")};
                      const auto& at = *columns;
                      return RatingsRow{textCell(table.cell(row, at[0])), textCell(table.cell(row, at[1])),
                                        doubleCell(table.cell(row, at[2])), doubleCell(table.cell(row, at[3]))};
                    });
}

std::vector<AcquisitionsRow> acquisitionsRows(std::string_view bytes) {
  return reportRows(bytes, "acquisitions", {"Date", "Package Name", "Store Listing Visitors", "Store Listing Acquisitions"},
                    [columns = std::optional<std::vector<std::optional<std::size_t>>>()](const CSVTable& table,
                                                                                         std::size_t row) mutable {
                      if (!columns)
                        columns = {table.column("Date"), table.column("Package Name"),
                                   table.column("Store Listing Visitors"), table.column("Store Listing Acquisitions"),
                                   table.column("Installers")};
                      const auto& at = *columns;
                      AcquisitionsRow parsed{textCell(table.cell(row, at[0])), textCell(table.cell(row, at[1])),
                                             intCell(table.cell(row, at[2])), intCell(table.cell(row, at[3])),
                                             intCell(table.cell(row, at[4]))};
                      if (parsed.installers == 0) parsed.installers = parsed.storeListingAcquisitions;
                      return parsed;
                    });
}

AudienceSeries audience(const std::vector<InstallsRow>& rows, const std::string& packageName, CivilDay lastDay,
                        std::int64_t days) {
  AudienceSeries series;
  for (const auto& [date, dayRows] : rowsByDayInWindow(rows, packageName, lastDay, days)) {
    InstallsPoint point{date, 0, 0, 0};
    for (const InstallsRow* row : dayRows) {
      point.installs = saturatingSum(point.installs, row->installs);
      point.uninstalls = saturatingSum(point.uninstalls, row->uninstalls);
      point.installedAudience = saturatingSum(point.installedAudience, row->activeInstalls);
    }
    series.installsWindow = saturatingSum(series.installsWindow, point.installs);
    series.uninstallsWindow = saturatingSum(series.uninstallsWindow, point.uninstalls);
    series.series.push_back(std::move(point));
  }
  if (!series.series.empty()) {
    series.installedAudience = series.series.back().installedAudience;
    series.asOf = series.series.back().date;
  }
  return series;
}

AcquisitionFunnel funnel(const std::vector<AcquisitionsRow>& rows, const std::string& packageName, CivilDay lastDay,
                         std::int64_t days) {
  AcquisitionFunnel result;
  for (const auto& [date, dayRows] : rowsByDayInWindow(rows, packageName, lastDay, days)) {
    AcquisitionPoint point{date, 0, 0, 0};
    for (const AcquisitionsRow* row : dayRows) {
      point.storeListingVisitors = saturatingSum(point.storeListingVisitors, row->storeListingVisitors);
      point.storeListingAcquisitions = saturatingSum(point.storeListingAcquisitions, row->storeListingAcquisitions);
      point.installers = saturatingSum(point.installers, row->installers);
    }
    result.storeListingVisitorsWindow = saturatingSum(result.storeListingVisitorsWindow, point.storeListingVisitors);
    result.storeListingAcquisitionsWindow =
        saturatingSum(result.storeListingAcquisitionsWindow, point.storeListingAcquisitions);
    result.installersWindow = saturatingSum(result.installersWindow, point.installers);
    result.series.push_back(std::move(point));
  }
  if (result.storeListingVisitorsWindow >= 1)
    result.visitorToInstallerPct = PythonRound::round(
        static_cast<double>(result.installersWindow) / static_cast<double>(result.storeListingVisitorsWindow) * 100, 2);
  if (!result.series.empty()) result.asOf = result.series.back().date;
  return result;
}

QualitySnapshot quality(const std::vector<RatingsRow>& rows, const std::string& packageName, CivilDay lastDay,
                        std::int64_t days) {
  QualitySnapshot snapshot;
  for (const auto& [date, dayRows] : rowsByDayInWindow(rows, packageName, lastDay, days)) {
    double sum = 0;
    for (const RatingsRow* row : dayRows) sum += row->cumulativeAvgRating;
    snapshot.avgRatingSeries.push_back({date, PythonRound::round(sum / static_cast<double>(dayRows.size()), 2)});
  }
  snapshot.ratingPointsWindow = static_cast<std::int64_t>(snapshot.avgRatingSeries.size());
  if (!snapshot.avgRatingSeries.empty()) {
    snapshot.cumulativeAvgRating = snapshot.avgRatingSeries.back().cumulativeAvgRating;
    snapshot.asOf = snapshot.avgRatingSeries.back().date;
  }
  return snapshot;
}

std::optional<std::string> latestDate(const std::vector<InstallsRow>& installs, const std::vector<RatingsRow>& ratings,
                                      const std::vector<AcquisitionsRow>& acquisitions) {
  std::optional<std::string> latest;
  auto consider = [&](const std::string& date) {
    if (!date.empty() && (!latest || date > *latest)) latest = date;
  };
  for (const auto& row : installs) consider(row.date);
  for (const auto& row : ratings) consider(row.date);
  for (const auto& row : acquisitions) consider(row.date);
  return latest;
}

}  // namespace tw::PlayInsightsAggregate
