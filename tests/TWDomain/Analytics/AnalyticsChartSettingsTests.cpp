// The stored chart choices: whatever the defaults file holds, the services get a value they accept.
#include <gtest/gtest.h>

#include "Platform/UserDefaults.hpp"
#include "TWDomain/Analytics/AnalyticsChartSettings.hpp"
#include "TWDomain/Analytics/DauService.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

TEST(AnalyticsChartSettingsTest, StoredValuesOutOfRangeFallBackToTheDefaults) {
  struct Case {
    std::optional<JSONValue> stored;
    std::int64_t dau;
    std::int64_t retention;
  };
  const Case cases[] = {
      {std::nullopt, 30, 1},
      {JSONValue(std::int64_t{0}), 30, 1},
      {JSONValue(std::int64_t{7}), 7, 7},
      {JSONValue(std::int64_t{30}), 30, 30},
      {JSONValue(std::int64_t{45}), 45, 1},
      {JSONValue(std::int64_t{365}), 365, 1},
      {JSONValue(std::int64_t{366}), 30, 1},
      {JSONValue(std::int64_t{-7}), 30, 1},
      {JSONValue(std::int64_t{9223372036854775807}), 30, 1},
      {JSONValue(7.5), 30, 1},
      {JSONValue(1e300), 30, 1},
      {JSONValue("7"), 30, 1},
  };
  for (const Case& c : cases) {
    const std::string shown = c.stored ? c.stored->encoded() : "missing";
    EXPECT_EQ(AnalyticsChartSettings::dauRange(c.stored), c.dau) << shown;
    EXPECT_EQ(AnalyticsChartSettings::retentionMetric(c.stored), c.retention) << shown;
    EXPECT_TRUE(DauService::isValidDauDays(AnalyticsChartSettings::dauRange(c.stored))) << shown;
    EXPECT_TRUE(DauService::isValidRetention(AnalyticsChartSettings::retentionMetric(c.stored), 14)) << shown;
  }
}

TEST(AnalyticsChartSettingsTest, ReadsTheUserDefaultsFile) {
  testsupport::TempFolder folder{"tw-chart-settings"};
  UserDefaults defaults(folder / "defaults.json");
  defaults.set("dauRange", JSONValue(std::int64_t{-1}));
  defaults.set("retentionMetric", JSONValue(std::int64_t{7}));
  EXPECT_EQ(AnalyticsChartSettings::dauRange(defaults), 30);
  EXPECT_EQ(AnalyticsChartSettings::retentionMetric(defaults), 7);
}

}  // namespace
}  // namespace tw
