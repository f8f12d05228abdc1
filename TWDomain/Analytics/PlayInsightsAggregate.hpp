#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/CivilDay.hpp"

namespace tw {

struct InstallsRow {
  std::string date;
  std::string packageName;
  std::int64_t installs = 0;
  std::int64_t uninstalls = 0;
  std::int64_t activeInstalls = 0;
  bool operator==(const InstallsRow&) const = default;
};

struct RatingsRow {
  std::string date;
  std::string packageName;
  double dailyAvgRating = 0;
  double cumulativeAvgRating = 0;
  bool operator==(const RatingsRow&) const = default;
};

struct AcquisitionsRow {
  std::string date;
  std::string packageName;
  std::int64_t storeListingVisitors = 0;
  std::int64_t storeListingAcquisitions = 0;
  std::int64_t installers = 0;
  bool operator==(const AcquisitionsRow&) const = default;
};

struct InstallsPoint {
  std::string date;
  std::int64_t installs = 0;
  std::int64_t uninstalls = 0;
  std::int64_t installedAudience = 0;
  bool operator==(const InstallsPoint&) const = default;
};

struct AcquisitionPoint {
  std::string date;
  std::int64_t storeListingVisitors = 0;
  std::int64_t storeListingAcquisitions = 0;
  std::int64_t installers = 0;
  bool operator==(const AcquisitionPoint&) const = default;
};

struct RatingPoint {
  std::string date;
  double cumulativeAvgRating = 0;
  bool operator==(const RatingPoint&) const = default;
};

struct AudienceSeries {
  std::int64_t installedAudience = 0;
  std::int64_t installsWindow = 0;
  std::int64_t uninstallsWindow = 0;
  std::vector<InstallsPoint> series;
  std::optional<std::string> asOf;
  bool operator==(const AudienceSeries&) const = default;
};

struct AcquisitionFunnel {
  std::int64_t storeListingVisitorsWindow = 0;
  std::int64_t storeListingAcquisitionsWindow = 0;
  std::int64_t installersWindow = 0;
  std::optional<double> visitorToInstallerPct;
  std::vector<AcquisitionPoint> series;
  std::optional<std::string> asOf;
  bool operator==(const AcquisitionFunnel&) const = default;
};

struct QualitySnapshot {
  double cumulativeAvgRating = 0;
  std::int64_t ratingPointsWindow = 0;
  std::map<std::string, std::int64_t> distribution;
  std::vector<RatingPoint> avgRatingSeries;
  std::optional<std::string> asOf;
  bool operator==(const QualitySnapshot&) const = default;
};

// The Play Console's monthly report files (UTF-16 CSV) read into rows, and one package's rows
// aggregated over a window of days. Pure functions: no clock, no files.
namespace PlayInsightsAggregate {

// A parsed report: the header line and the data lines' cells (a line shorter than the header
// reads as empty cells past its end).
struct CSVTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  // The index of a column, by lower-cased comparison; the later of equal headers wins.
  std::optional<std::size_t> column(std::string_view name) const;
  // The cell, untrimmed; empty text for a missing column or a short line.
  std::string_view cell(std::size_t row, std::optional<std::size_t> column) const;
};

// The report's text as UTF-8: UTF-16 little-endian (a leading byte-order mark dropped) whose
// first 512 characters name "date" and "package name"; none otherwise.
std::optional<std::string> decodeReport(std::string_view bytes);
// No text, no line or only a header gives no rows.
CSVTable parseCSV(std::string_view text);
// Spaces and tabs trimmed.
std::string textCell(std::string_view cell);
// Thousands separators removed; 0 for anything that is not a 64-bit integer.
std::int64_t intCell(std::string_view cell);
// 0 for anything that is not a finite decimal number ("nan" and "inf" included).
double doubleCell(std::string_view cell);
// One logged line naming the expected columns the header lacks.
void warnMissingColumns(std::string_view kind, const CSVTable& table, const std::vector<std::string_view>& expected);

std::vector<InstallsRow> installsRows(std::string_view bytes);
std::vector<RatingsRow> ratingsRows(std::string_view bytes);
std::vector<AcquisitionsRow> acquisitionsRows(std::string_view bytes);

AudienceSeries audience(const std::vector<InstallsRow>& rows, const std::string& packageName, CivilDay lastDay,
                        std::int64_t days);
AcquisitionFunnel funnel(const std::vector<AcquisitionsRow>& rows, const std::string& packageName, CivilDay lastDay,
                         std::int64_t days);
QualitySnapshot quality(const std::vector<RatingsRow>& rows, const std::string& packageName, CivilDay lastDay,
                        std::int64_t days);
std::optional<std::string> latestDate(const std::vector<InstallsRow>& installs, const std::vector<RatingsRow>& ratings,
                                      const std::vector<AcquisitionsRow>& acquisitions);

}  // namespace PlayInsightsAggregate
}  // namespace tw
