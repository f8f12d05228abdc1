#include <gtest/gtest.h>

#include "TWDomain/Analytics/PortfolioCrashSnapshot.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::LogCapture;
using testsupport::TempFolder;
using testsupport::writeText;

CrashItem androidCrashItem() {
  CrashItem item;
  item.issueId = "abc";
  item.title = "MainActivity.onCreate";
  item.eventCount = 4;
  item.userCount = 2;
  item.platform = "ANDROID";
  return item;
}

TEST(CrashRecords, CrashItemIdentityAndRoundTripWithNulls) {
  CrashItem item = androidCrashItem();
  EXPECT_EQ(item.identity(), "ANDROID-abc-");
  const JSONValue json = item.toJSON();
  ASSERT_NE(json["top_file"], nullptr);
  EXPECT_TRUE(json["top_file"]->isNull());
  EXPECT_EQ(json.objectValue()->size(), 13u);
  EXPECT_EQ(CrashItem::fromJSON(json), item);
}

TEST(CrashRecords, CrashItemRefusesUnknownPlatform) {
  JSONValue json = androidCrashItem().toJSON();
  json.set("platform", "WEB");
  try {
    CrashItem::fromJSON(json);
    FAIL() << "WEB accepted";
  } catch (const JSONDecodeError& error) {
    EXPECT_STREQ(error.what(), "platform must be ANDROID|IOS");
  }
  json.set("platform", "IOS");
  EXPECT_EQ(CrashItem::fromJSON(json).platform, "IOS");
}

TEST(CrashRecords, AggregatedItemDefaultsAndRequiredNames) {
  AggregatedCrashItem item{androidCrashItem(), "app", "App", 515, true, {"1.0.0"}, std::nullopt};
  JSONValue json = item.toJSON();
  EXPECT_EQ(item.identity(), "app-ANDROID-abc");
  EXPECT_TRUE(json["app_current_version"]->isNull());
  EXPECT_EQ(AggregatedCrashItem::fromJSON(json), item);

  json.mutableObject()->erase("is_current_version");
  json.mutableObject()->erase("versions");
  const AggregatedCrashItem defaults = AggregatedCrashItem::fromJSON(json);
  EXPECT_FALSE(defaults.isCurrentVersion);
  EXPECT_TRUE(defaults.versions.empty());

  json.set("appName", "");
  EXPECT_THROW(AggregatedCrashItem::fromJSON(json), JSONDecodeError);
}

TEST(CrashRecords, DisplayMessageReplacesOnlyTheMissingProjectHint) {
  EXPECT_EQ(AppCrashError::displayMessage(std::string("No Firebase project found for app x")),
            "No Firebase project found in .firebaserc / google-services.json / GoogleService-Info.plist");
  EXPECT_EQ(AppCrashError::displayMessage(std::string("BigQuery: 403")), "BigQuery: 403");
  EXPECT_EQ(AppCrashError::displayMessage(std::nullopt), std::nullopt);
}

TEST(CrashAggregatorStateFile, WritesVersionOneCompactSortedAndReadsBack) {
  TempFolder folder;
  PortfolioCrashSnapshot snapshot;
  snapshot.fetchedAt = ISODate::parse("2025-03-01T06:00:00.123456+00:00");
  snapshot.status = AggregatorStatus::fresh;
  snapshot.totalUrgent = 1;
  snapshot.topCrashes.push_back({androidCrashItem(), "app", "App", 402, false, {}, std::string("1.0.0")});
  snapshot.appErrors.push_back({"other", "other", AppCrashError::Status::awaitingFirstEvent, std::nullopt});
  CrashAggregatorState::save(folder.root() / "data", snapshot);

  const std::string text = testsupport::readText(folder.root() / "data" / CrashAggregatorState::fileName);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_NE(text.find("\"schema_version\":1"), std::string::npos);
  EXPECT_NE(text.find("\"fetchedAt\":\"2025-03-01T06:00:00.123456+00:00\""), std::string::npos);
  EXPECT_EQ(text.find("totalUrgentAll"), std::string::npos);
  EXPECT_LT(text.find("\"appErrors\""), text.find("\"fetchedAt\""));

  snapshot.schemaVersion = 1;
  EXPECT_EQ(CrashAggregatorState::read(folder.root() / "data"), snapshot);
}

TEST(CrashAggregatorStateFile, UnusableFilesReadAsNoSnapshot) {
  struct Case {
    const char* content;
    const char* logged;  // nullptr: nothing logged
  };
  const Case cases[] = {
      {R"({"schema_version":2,"status":"fresh","totalUrgent":0})", "schema_version mismatch"},
      {R"({"status":"fresh","totalUrgent":0})", "schema_version mismatch"},
      {R"({"schema_version":1,"status":"fresh","totalUrgent":-1})", "validation failed: totalUrgent ge=0"},
      {R"({"schema_version":1,"fetchedAt":"yesterday","status":"fresh","totalUrgent":0})",
       "validation failed: unparseable fetchedAt"},
      {R"([1,2])", nullptr},
      {"not json", nullptr},
  };
  for (const Case& entry : cases) {
    TempFolder folder;
    writeText(folder.root() / CrashAggregatorState::fileName, entry.content);
    LogCapture log;
    EXPECT_EQ(CrashAggregatorState::read(folder.root()), std::nullopt) << entry.content;
    if (entry.logged)
      EXPECT_NE(log.text().find(entry.logged), std::string::npos) << entry.content << "\n" << log.text();
    else
      EXPECT_EQ(log.text().find("crash-aggregator-state"), std::string::npos) << log.text();
  }
}

TEST(CrashAggregatorStateFile, LenientOptionalsAndMissingFile) {
  TempFolder folder;
  EXPECT_EQ(CrashAggregatorState::read(folder.root()), std::nullopt);
  writeText(folder.root() / CrashAggregatorState::fileName,
            R"({"schema_version":1,"status":"stale","totalUrgent":0,"totalUrgentAll":"many"})");
  auto snapshot = CrashAggregatorState::read(folder.root());
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->totalUrgentAll, std::nullopt);
  EXPECT_EQ(snapshot->status, AggregatorStatus::stale);
  EXPECT_TRUE(snapshot->topCrashes.empty());
}

}  // namespace
}  // namespace tw
