#include <gtest/gtest.h>

#include "TWDomain/Analytics/PlayInsightsAggregate.hpp"
#include "tests/support/LogCapture.hpp"

namespace tw {
namespace {

namespace agg = PlayInsightsAggregate;

std::string reportBytes(const std::string& text, bool byteOrderMark = true) {
  std::string bytes = byteOrderMark ? "\xFF\xFE" : "";
  for (char character : text) {
    bytes += character;
    bytes += '\0';
  }
  return bytes;
}

const char* installsHeader = "Date,Package Name,Daily Device Installs,Daily Device Uninstalls,Active Device Installs\n";

TEST(PlayReportReading, Utf16WithOrWithoutMarkAndOnlyPlayReports) {
  const std::string text = std::string(installsHeader) + "2024-03-10,com.a,\"1,234\",2,900\n";
  const auto rows = agg::installsRows(reportBytes(text));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (InstallsRow{"2024-03-10", "com.a", 1234, 2, 900}));
  EXPECT_EQ(agg::installsRows(reportBytes(text, false)), rows);

  testsupport::LogCapture log;
  EXPECT_TRUE(agg::installsRows(text).empty());  // UTF-8
  EXPECT_TRUE(agg::installsRows(reportBytes("Day,App\n2024-03-10,com.a\n")).empty());
  EXPECT_TRUE(agg::installsRows(reportBytes(text) + "x").empty());  // odd byte count
  EXPECT_TRUE(agg::installsRows(std::string("\xFF\xFE\x00\xD8", 4)).empty());  // lone surrogate
  EXPECT_EQ(log.text(), "");
}

TEST(PlayReportReading, CsvQuotingAndLineEnds) {
  const agg::CSVTable table =
      agg::parseCSV("a,b,c\r\n\"x,1\",\"line\nbreak\",\"say \"\"hi\"\"\"\r\n\nshort\n\"open\"tail,2,3,4");
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[0], (std::vector<std::string>{"x,1", "line\nbreak", "say \"hi\""}));
  EXPECT_EQ(table.cell(1, table.column("C")), "");
  EXPECT_EQ(table.cell(2, table.column("a")), "opentail");
  EXPECT_TRUE(agg::parseCSV("a,b\n").rows.empty());
  EXPECT_TRUE(agg::parseCSV("").rows.empty());
}

TEST(PlayReportReading, NumbersRefuseWhatIsNotANumber) {
  struct Case {
    const char* cell;
    std::int64_t integer;
    double real;
  };
  const Case cases[] = {
      {" 1,234 ", 1234, 0}, {"+7", 7, 7},      {"-3", -3, -3},   {"4.5", 0, 4.5}, {"nan", 0, 0},
      {"inf", 0, 0},         {"1e400", 0, 0},  {"12a", 0, 0},    {"", 0, 0},      {"99999999999999999999", 0, 1e20},
  };
  for (const Case& entry : cases) {
    EXPECT_EQ(agg::intCell(entry.cell), entry.integer) << entry.cell;
    EXPECT_EQ(agg::doubleCell(entry.cell), entry.real) << entry.cell;
  }
}

TEST(PlayReportReading, MissingColumnsAreLoggedOnceAndReadAsZero) {
  testsupport::LogCapture log;
  const auto rows = agg::installsRows(
      reportBytes("date,package name,Daily Device Installs,Daily Device Uninstalls\n2024-03-10,com.a,5,1\n2024-03-11,com.a,6,0\n"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].installs, 6);
  EXPECT_EQ(rows[1].activeInstalls, 0);
  const std::string text = log.text();
  EXPECT_NE(text.find("installs CSV is missing expected columns Active Device Installs — every affected value"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("missing", text.find("missing") + 1), std::string::npos);

  const auto acquisitions = agg::acquisitionsRows(reportBytes(
      "Date,Package Name,Store Listing Visitors,Store Listing Acquisitions,Installers\n2024-03-10,com.a,40,5,0\n2024-03-10,com.a,1,1,3\n"));
  EXPECT_EQ(acquisitions[0].installers, 5);
  EXPECT_EQ(acquisitions[1].installers, 3);
}

TEST(PlayInsightsAggregates, WindowPackageAndDailySums) {
  const std::vector<InstallsRow> installs{
      {"2024-03-03", "com.a", 100, 0, 1},   {"2024-03-04", "com.a", 1, 1, 50}, {"2024-03-10", "com.a", 2, 0, 60},
      {"2024-03-10", "com.a", 3, 1, 5},     {"2024-03-10", "com.b", 9, 9, 9},  {"2024-3-9x", "com.a", 9, 9, 9},
      {"2024-03-11", "com.a", 100, 100, 1},
  };
  const AudienceSeries series = agg::audience(installs, "com.a", CivilDay{2024, 3, 10}, 7);
  ASSERT_EQ(series.series.size(), 2u);
  EXPECT_EQ(series.series[1], (InstallsPoint{"2024-03-10", 5, 1, 65}));
  EXPECT_EQ(series.installedAudience, 65);
  EXPECT_EQ(series.installsWindow, 6);
  EXPECT_EQ(series.asOf, "2024-03-10");
  EXPECT_EQ(agg::audience(installs, "com.c", CivilDay{2024, 3, 10}, 7), AudienceSeries{});
  EXPECT_EQ(agg::latestDate(installs, {}, {}), "2024-3-9x");
}

TEST(PlayInsightsAggregates, FunnelPercentAndRatingMeansRoundHalfToEven) {
  const std::vector<AcquisitionsRow> acquisitions{{"2024-03-09", "com.a", 40, 5, 3}};
  EXPECT_EQ(agg::funnel(acquisitions, "com.a", CivilDay{2024, 3, 10}, 7).visitorToInstallerPct, 7.5);
  EXPECT_EQ(agg::funnel({{"2024-03-09", "com.a", 3, 1, 1}}, "com.a", CivilDay{2024, 3, 10}, 7).visitorToInstallerPct,
            33.33);
  EXPECT_EQ(agg::funnel({}, "com.a", CivilDay{2024, 3, 10}, 7).visitorToInstallerPct, std::nullopt);

  const std::vector<RatingsRow> ratings{{"2024-03-08", "com.a", 0, 4.0},
                                        {"2024-03-08", "com.a", 0, 4.5},
                                        {"2024-03-09", "com.a", 0, 4.123},
                                        {"2024-03-09", "com.a", 0, 4.127}};
  const QualitySnapshot snapshot = agg::quality(ratings, "com.a", CivilDay{2024, 3, 10}, 7);
  ASSERT_EQ(snapshot.avgRatingSeries.size(), 2u);
  EXPECT_EQ(snapshot.avgRatingSeries[0].cumulativeAvgRating, 4.25);
  EXPECT_EQ(snapshot.cumulativeAvgRating, 4.12);
  EXPECT_EQ(snapshot.ratingPointsWindow, 2);
  EXPECT_TRUE(snapshot.distribution.empty());
}

}  // namespace
}  // namespace tw
