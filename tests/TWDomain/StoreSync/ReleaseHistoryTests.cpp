#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../DomainTestSupport.hpp"
#include "TWDomain/StoreSync/ReleaseHistory.hpp"

namespace tw {
namespace {

std::string recordText(const std::string& id, const std::string& extra) {
  return "{\"id\": \"" + id + "\", \"appId\": \"app\", \"lane\": \"ios_testflight\", " + extra + "}";
}

std::vector<std::string> ids(const std::vector<DeployRecord>& records) {
  std::vector<std::string> out;
  for (const auto& record : records) out.push_back(record.id);
  return out;
}

TEST(ReleaseHistoryTests, ReadsTheFolderToleratingBadFiles) {
  test::TempDir dir;
  const auto jobs = dir / "jobs";
  test::writeFile(jobs / "a.json", recordText("a", "\"startedAt\": \"2026-03-01T10:00:00Z\", \"platform\": \"ios\", "
                                                   "\"status\": \"succeeded\", \"finishedAt\": null, \"exitCode\": 0"));
  test::writeFile(jobs / "b.json", recordText("b", "\"startedAt\": \"2026-03-02T10:00:00Z\""));
  test::writeFile(jobs / ".hidden.json", recordText("h", "\"startedAt\": \"2026-02-01T10:00:00Z\""));
  // Each of these is skipped while the others are read.
  test::writeFile(jobs / "no-id.json", "{\"appId\": \"app\", \"lane\": \"beta\", \"startedAt\": \"2026-03-03T00:00:00Z\"}");
  test::writeFile(jobs / "no-start.json", recordText("s", "\"status\": \"failed\""));
  test::writeFile(jobs / "code-text.json", recordText("c", "\"startedAt\": \"2026-03-03T00:00:00Z\", \"exitCode\": \"0\""));
  test::writeFile(jobs / "bad-date.json", recordText("d", "\"startedAt\": \"yesterday\""));
  test::writeFile(jobs / "bad-actions.json",
                  recordText("n", "\"startedAt\": \"2026-03-03T00:00:00Z\", \"nextActions\": [\"x\", 1]"));
  test::writeFile(jobs / "bump-number.json", recordText("m", "\"startedAt\": \"2026-03-03T00:00:00Z\", \"bumpVersion\": 1"));
  test::writeFile(jobs / "broken.json", "{\"id\": ");
  test::writeFile(jobs / "upper.JSON", recordText("u", "\"startedAt\": \"2026-03-04T00:00:00Z\""));
  test::writeFile(jobs / "other.txt", recordText("t", "\"startedAt\": \"2026-03-04T00:00:00Z\""));

  const auto records = ReleaseHistory::records(jobs);
  EXPECT_EQ(ids(records), (std::vector<std::string>{"b", "a", "h"}));
  const auto& b = records[0];
  EXPECT_EQ(b.platform, "android");
  EXPECT_EQ(b.status, "running");
  EXPECT_FALSE(b.bumpVersion);
  EXPECT_EQ(records[1].finishedAt, std::nullopt);
  EXPECT_EQ(records[1].exitCode, 0);

  EXPECT_EQ(ids(ReleaseHistory::records(jobs, 1)), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(ReleaseHistory::records(jobs, 0).empty());
  EXPECT_TRUE(ReleaseHistory::records(dir / "missing").empty());
}

TEST(ReleaseHistoryTests, RereadsChangedRecordsAndSkipsWhatIsNotAFile) {
  test::TempDir dir;
  const auto jobs = dir / "jobs";
  test::writeFile(jobs / "a.json", recordText("a", "\"startedAt\": \"2026-03-01T10:00:00Z\", \"status\": \"running\""));
  test::writeFile(jobs / "b.json", recordText("b", "\"startedAt\": \"2026-03-02T10:00:00Z\""));
  ASSERT_EQ(::mkfifo((jobs / "pipe.json").c_str(), 0600), 0);  // would block a plain read
  std::filesystem::create_directory(jobs / "folder.json");
  ASSERT_EQ(ids(ReleaseHistory::records(jobs)), (std::vector<std::string>{"b", "a"}));

  // A job that finishes rewrites its record in place; one removed is gone from the next read.
  test::writeFile(jobs / "a.json", recordText("a", "\"startedAt\": \"2026-03-01T10:00:00Z\", \"status\": \"succeeded\""));
  std::filesystem::remove(jobs / "b.json");
  test::writeFile(jobs / "c.json", "{\"id\": ");
  auto records = ReleaseHistory::records(jobs);
  ASSERT_EQ(ids(records), (std::vector<std::string>{"a"}));
  EXPECT_EQ(records[0].status, "succeeded");

  // A record that was broken and is written whole later is read then.
  test::writeFile(jobs / "c.json", recordText("c", "\"startedAt\": \"2026-03-05T10:00:00Z\""));
  EXPECT_EQ(ids(ReleaseHistory::records(jobs)), (std::vector<std::string>{"c", "a"}));
}

TEST(ReleaseHistoryTests, RecordsForAppsKeepsTheAppsReleaseLanesNewestFirst) {
  test::TempDir dir;
  const auto jobs = dir / "jobs";
  auto write = [&](const std::string& id, const std::string& app, const std::string& lane, const std::string& start) {
    test::writeFile(jobs / (id + ".json"), "{\"id\": \"" + id + "\", \"appId\": \"" + app + "\", \"lane\": \"" + lane +
                                               "\", \"startedAt\": \"" + start + "\", \"status\": \"failed\"}");
  };
  write("old", "app", "ios_app_store", "2026-01-01T00:00:00Z");
  write("new", "app", "production", "2026-03-01T00:00:00Z");
  write("meta", "app", "ios_metadata_only", "2026-04-01T00:00:00Z");
  write("plain", "app", "metadata", "2026-04-02T00:00:00Z");
  write("other", "App", "ios_testflight", "2026-04-03T00:00:00Z");

  EXPECT_EQ(ids(ReleaseHistory::recordsForApps(jobs, "app", 50)), (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(ids(ReleaseHistory::recordsForApps(jobs, "app", 1)), (std::vector<std::string>{"new"}));
  EXPECT_EQ(ReleaseHistory::lastSuccessfulRelease(jobs, "app"), std::nullopt);
}

TEST(ReleaseHistoryTests, DeployRecordRoundTripsAndReadsZonedDatesUnderAGermanLocale) {
  test::GermanLocaleScope german;
  const auto json = JSONValue::parse(
      "{\"id\": \"j1\", \"appId\": \"app\", \"lane\": \"beta\", \"startedAt\": \"2026-03-01T10:00:00.500+01:00\","
      " \"finishedAt\": \"2026-03-01T09:30:00Z\", \"rollout\": 0.25, \"aabVersionCode\": 42.0, \"bumpVersion\": true,"
      " \"selection\": {\"k\": [1]}, \"nextActions\": [\"call release_status\"], \"unknownKey\": 5}");
  const auto record = DeployRecord::fromJSON(json);
  EXPECT_EQ(record.startedAt, *ISODate::parse("2026-03-01T09:00:00.500Z"));
  EXPECT_EQ(record.rollout, 0.25);
  EXPECT_EQ(record.aabVersionCode, 42);
  EXPECT_TRUE(record.bumpVersion);
  EXPECT_EQ(record.selection, JSONValue::parse("{\"k\": [1]}"));
  EXPECT_EQ(DeployRecord::fromJSON(record.toJSON()), record);

  const auto written = record.toJSON();
  EXPECT_EQ(written["pkg"], nullptr);  // absent stays out
  ASSERT_NE(written["status"], nullptr);
  EXPECT_EQ(*written["status"], JSONValue("running"));
  EXPECT_NE(written.encoded().find("\"rollout\":0.25"), std::string::npos);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(ReleaseHistoryTests, ReleaseAgesCountUtcDaysFromTheNewestSuccessfulRelease) {
  test::TempDir dir;
  const auto jobs = dir / "jobs";
  auto write = [&](const std::string& id, const std::string& app, const std::string& lane, const std::string& status,
                   const std::string& finished) {
    test::writeFile(jobs / (id + ".json"), "{\"id\": \"" + id + "\", \"appId\": \"" + app + "\", \"lane\": \"" + lane +
                                               "\", \"status\": \"" + status + "\", \"platform\": \"ios\", "
                                               "\"versionAfter\": \"2.0.1+" + id.substr(1) + "\", \"startedAt\": \"" +
                                               finished + "\", \"finishedAt\": \"" + finished + "\"}");
  };
  write("a1", "tide", "ios_testflight", "succeeded", "2026-03-01T23:59:00Z");
  write("a2", "tide", "ios_testflight", "failed", "2026-03-05T10:00:00Z");
  write("a3", "tide", "ios_metadata_only", "succeeded", "2026-03-06T10:00:00Z");
  write("b1", "reef", "internal", "succeeded", "2026-03-09T00:01:00Z");
  const Instant now = *ISODate::parse("2026-03-10T00:01:00Z");

  const auto ages = ReleaseHistory::releaseAges(jobs, {"tide", "reef", "none", "tide"}, now);
  ASSERT_EQ(ages.size(), 4u);
  EXPECT_EQ(ages[0].lastReleaseAgeDays, 9);
  EXPECT_EQ(ages[0].lastVersion, "2.0.1+1");
  EXPECT_EQ(ages[0].lastPlatform, "ios");
  EXPECT_EQ(ages[1].lastReleaseAgeDays, 1);
  ReleaseAgeAppSummary never;
  never.appId = "none";
  EXPECT_EQ(ages[2], never);
  EXPECT_EQ(ages[3], ages[0]);
  EXPECT_EQ(ReleaseHistory::releaseAge(jobs, "tide", now), ages[0]);
  EXPECT_TRUE(ReleaseHistory::releaseAges(jobs, {}, now).empty());

  EXPECT_EQ(ReleaseHistory::ageInDays(*ISODate::parse("2026-03-01T23:59:00Z"), *ISODate::parse("2026-03-02T00:01:00Z")), 1);
  EXPECT_EQ(ReleaseHistory::ageInDays(*ISODate::parse("2026-03-02T00:01:00Z"), *ISODate::parse("2026-03-02T23:59:00Z")), 0);
  EXPECT_EQ(ReleaseHistory::ageInDays(*ISODate::parse("2026-03-03T00:00:00Z"), *ISODate::parse("2026-03-01T00:00:00Z")), -2);
}

}  // namespace
}  // namespace tw
