#include <gtest/gtest.h>

#include "TWCore/TWError.hpp"
#include "TWDomain/Analytics/CrashlyticsData.hpp"

namespace tw {
namespace {

std::string thrownCrashQueryMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const TWError& error) {
    return error.detail();
  }
  return "";
}

TEST(CrashlyticsData, ProjectIdsAreCheckedBeforeTheyReachTheQuery) {
  EXPECT_NE(CrashlyticsData::renderQuery("my-app-123", "t").find("`my-app-123.firebase_crashlytics.t`"),
            std::string::npos);
  for (const std::string& id : std::vector<std::string>{"My-app", "ab1", "app-", std::string(31, 'a'), "ab`; DROP x"})
    EXPECT_EQ(thrownCrashQueryMessage([&] { CrashlyticsData::renderQuery(id, "t"); }), "invalid firebase project id: '" + id + "'");
}

TEST(CrashlyticsData, TableNamesAndBadBundleIdsFailBeforeAnyRequest) {
  EXPECT_EQ(CrashlyticsData::tableName("com.example.app", "IOS"), "com_example_app_IOS");
  bool ran = false;
  const auto runner = [&](const std::string&, const BqQueryParams&) {
    ran = true;
    return std::vector<BqRow>{};
  };
  EXPECT_EQ(thrownCrashQueryMessage([&] { CrashlyticsData::fetchTopCrashes("my-app-123", "com.1example", "IOS", 7, "", runner); }),
            "invalid bundle id for BQ table: com.1example");
  EXPECT_EQ(thrownCrashQueryMessage([&] { CrashlyticsData::fetchTopCrashes("Bad", "com.1example", "IOS", 7, "", runner); }),
            "invalid bundle id for BQ table: com.1example");
  EXPECT_FALSE(ran);
}

TEST(CrashlyticsData, FetchBindsParametersAndDecodesRowsInOrder) {
  std::string seenSql;
  BqQueryParams seenParameters;
  const auto runner = [&](const std::string& sql, const BqQueryParams& parameters) {
    seenSql = sql;
    seenParameters = parameters;
    return std::vector<BqRow>{
        {{"issue_id", BqValue::ofString("i1")}, {"version", BqValue::ofString("1.0")}, {"event_count", BqValue::ofInt(3)}},
        {{"issue_id", BqValue::ofString("i1")}, {"version", BqValue::ofString("1.1")}, {"event_count", BqValue::ofInt(5)}},
    };
  };
  auto items = CrashlyticsData::fetchTopCrashes("my-app-123", "com.example.app", "ANDROID", 7, "", runner);
  EXPECT_NE(seenSql.find("`my-app-123.firebase_crashlytics.com_example_app_ANDROID`"), std::string::npos);
  EXPECT_NE(seenSql.find("LIMIT 25\n"), std::string::npos);
  EXPECT_EQ(seenSql.find("{project}"), std::string::npos);
  const BqQueryParams expected{{"days", BqQueryParam::ofInt(7)}, {"current_version", BqQueryParam::ofString("")}};
  EXPECT_EQ(seenParameters, expected);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].issueId, "i1");
  EXPECT_EQ(items[1].version, "1.1");
  EXPECT_EQ(items[1].platform, "ANDROID");
}

TEST(CrashlyticsData, RowDecodingDefaultsAndTitles) {
  struct Case {
    BqRow row;
    std::string title;
    std::optional<std::string> subtitle;
    std::int64_t events;
  };
  const Case cases[] = {
      {{{"issue_id", BqValue::null()}, {"top_file", BqValue::null()}}, "Unknown crash", std::nullopt, 0},
      {{{"issue_id", BqValue::ofString("abc")}, {"event_count", BqValue::ofString("17")}}, "abc", std::nullopt, 17},
      {{{"issue_id", BqValue::ofString("abc")}, {"event_count", BqValue::ofString("17a")}}, "abc", std::nullopt, 0},
      {{{"top_symbol", BqValue::ofString("MainActivity.onCreate")},
        {"top_file", BqValue::ofString("MainActivity.kt")},
        {"top_line", BqValue::ofInt(42)}},
       "MainActivity.onCreate",
       "MainActivity.kt:42",
       0},
      {{{"top_file", BqValue::ofString("a.dart")}}, "a.dart", "a.dart", 0},
      {{{"top_line", BqValue::ofInt(9)}, {"top_file", BqValue::ofString("")}}, "Unknown crash", std::nullopt, 0},
      {{{"event_count", BqValue::ofDouble(1e300)}}, "Unknown crash", std::nullopt, 0},
  };
  for (const Case& entry : cases) {
    const CrashItem item = CrashlyticsData::decodeRow(entry.row, "IOS");
    EXPECT_EQ(item.title, entry.title);
    EXPECT_EQ(item.subtitle, entry.subtitle) << entry.title;
    EXPECT_EQ(item.eventCount, entry.events) << entry.title;
    EXPECT_EQ(item.platform, "IOS");
  }
}

}  // namespace
}  // namespace tw
