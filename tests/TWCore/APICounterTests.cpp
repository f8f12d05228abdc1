#include "TWCore/APICounter.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unicode/timezone.h>

#include <chrono>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/TWLog.hpp"
#include "TWCore/TWPaths.hpp"

namespace fs = std::filesystem;
using namespace std::chrono;
using tw::APICounter;
using tw::Instant;
using tw::JSONValue;

namespace {

Instant at(const char* text) {
  auto parsed = tw::ISODate::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Instant{});
}

class APICounterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-quota-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directories(root / "state");
    file = APICounter::statePath(tw::TWPaths(root));
    logSink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logText);
    tw::TWLog::sinks()->add_sink(logSink);
  }
  void TearDown() override {
    tw::TWLog::sinks()->remove_sink(logSink);
    fs::remove_all(root);
  }

  std::unique_ptr<APICounter> makeCounter() {
    return std::make_unique<APICounter>([this] { return now; }, [this] { return uptime; });
  }

  void writeFile(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  std::string fileText() {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  JSONValue fileJSON() { return JSONValue::parse(fileText()); }
  std::int64_t fileCount(const char* key) {
    const JSONValue json = fileJSON();
    return json[key] ? json[key]->intValue().value_or(-1) : -1;
  }
  std::string stateFile(const std::string& playStart, const std::string& ascStart,
                        const std::string& playToday, const std::string& ascHour,
                        const std::string& playLifetime, const std::string& ascLifetime) {
    return "{\"play_window_start_iso\": " + playStart + ", \"asc_window_start_iso\": " + ascStart +
           ", \"play_today_pt\": " + playToday + ", \"asc_this_hour\": " + ascHour +
           ", \"play_lifetime\": " + playLifetime + ", \"asc_lifetime\": " + ascLifetime +
           ", \"persistedAtIso\": \"2024-05-01T10:05:00.000Z\"}";
  }

  fs::path root;
  fs::path file;
  // 2024-05-01 03:20 Pacific daylight time.
  Instant now = at("2024-05-01T10:20:30.250Z");
  double uptime = 1000;
  std::ostringstream logText;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> logSink;
};

}  // namespace

TEST_F(APICounterTest, FirstRecordWritesTheSevenKeyFile) {
  auto counter = makeCounter();
  counter->loadPersisted(file);
  EXPECT_FALSE(fs::exists(file));
  counter->recordASC(1);

  const JSONValue json = fileJSON();
  ASSERT_TRUE(json.objectValue());
  EXPECT_EQ(json.objectValue()->size(), 7u);
  EXPECT_EQ(json["play_window_start_iso"]->stringValue(), "2024-05-01T07:00:00.000Z");
  EXPECT_EQ(json["asc_window_start_iso"]->stringValue(), "2024-05-01T10:00:00.000Z");
  EXPECT_EQ(json["play_today_pt"]->intValue(), 0);
  EXPECT_EQ(json["asc_this_hour"]->intValue(), 1);
  EXPECT_EQ(json["play_lifetime"]->intValue(), 0);
  EXPECT_EQ(json["asc_lifetime"]->intValue(), 1);
  EXPECT_EQ(json["persistedAtIso"]->stringValue(), "2024-05-01T10:20:30.250Z");
  // Keys ascending, the camel-case one among them.
  const std::string text = fileText();
  EXPECT_LT(text.find("asc_window_start_iso"), text.find("persistedAtIso"));
  EXPECT_LT(text.find("persistedAtIso"), text.find("play_lifetime"));

  const auto snapshot = counter->snapshot();
  EXPECT_EQ(snapshot.persistedAt, now);
  EXPECT_EQ(snapshot.ascThisHour, 1);
}

TEST_F(APICounterTest, RecordedWritesAreFiveSecondsOfUptimeApart) {
  auto counter = makeCounter();
  counter->loadPersisted(file);
  counter->recordASC(1);
  EXPECT_EQ(fileCount("asc_this_hour"), 1);

  uptime += 1;
  now += 1s;
  counter->recordASC(1);
  EXPECT_EQ(fileCount("asc_this_hour"), 1);
  uptime += 3.999;
  counter->recordPlay(2);
  EXPECT_EQ(fileCount("play_today_pt"), 0);  // still the first write

  // The wall clock going back does not hold writes off; only uptime counts.
  uptime += 0.001;
  now -= 1s;
  counter->recordPlay(1);
  EXPECT_EQ(fileCount("asc_this_hour"), 2);
  EXPECT_EQ(fileCount("play_today_pt"), 3);
  EXPECT_EQ(fileCount("play_lifetime"), 3);

  // Counts held in memory reach the file through flush.
  uptime += 1;
  counter->recordASC(5);
  EXPECT_EQ(fileCount("asc_lifetime"), 2);
  counter->flush();
  EXPECT_EQ(fileCount("asc_lifetime"), 7);
}

TEST_F(APICounterTest, NonPositiveCountsAndUnboundCountersWriteNothing) {
  auto counter = makeCounter();
  counter->recordPlay(3);  // before loading: memory only, then discarded
  counter->persist();      // no path: no error, no file
  EXPECT_EQ(counter->snapshot().playTodayPT, 3);

  counter->loadPersisted(file);
  EXPECT_EQ(counter->snapshot().playLifetime, 0);
  counter->recordPlay(0);
  counter->recordASC(-3);
  EXPECT_FALSE(fs::exists(file));
  const auto snapshot = counter->snapshot();
  EXPECT_EQ(snapshot.playTodayPT, 0);
  EXPECT_EQ(snapshot.ascThisHour, 0);
  EXPECT_EQ(snapshot.ascLifetime, 0);
  EXPECT_FALSE(snapshot.persistedAt);
}

TEST_F(APICounterTest, LoadKeepsWindowCountsOnlyWithinTheirWindow) {
  struct Case {
    const char* name;
    std::string file;
    std::int64_t playToday, ascHour, playLifetime, ascLifetime;
  };
  const Case cases[] = {
      {"same day and hour",
       stateFile("\"2024-05-01T07:00:00.000Z\"", "\"2024-05-01T10:00:00.000Z\"", "40", "7", "900",
                 "80"),
       40, 7, 900, 80},
      {"previous Pacific day and hour",
       stateFile("\"2024-04-30T07:00:00.000Z\"", "\"2024-05-01T09:00:00.000Z\"", "40", "7", "900",
                 "80"),
       0, 0, 900, 80},
      {"unset windows", stateFile("null", "null", "40", "7", "900", "80"), 0, 0, 900, 80},
      {"unreadable stamps",
       stateFile("\"yesterday\"", "12", "40", "7", "900", "80"), 0, 0, 900, 80},
      {"wrong count types",
       stateFile("\"2024-05-01T07:00:00.000Z\"", "\"2024-05-01T10:00:00Z\"", "\"40\"", "7.5",
                 "1e30", "true"),
       0, 0, 0, 0},
      {"integral doubles and other offsets",
       stateFile("\"2024-05-01T00:00:00-07:00\"", "\"2024-05-01T12:00:00+02:00\"", "40.0", "7",
                 "900", "80"),
       40, 7, 900, 80},
      {"missing keys", "{\"play_lifetime\": 12}", 0, 0, 12, 0},
  };
  for (const Case& c : cases) {
    writeFile(c.file);
    auto counter = makeCounter();
    counter->loadPersisted(file);
    const auto snapshot = counter->snapshot();
    EXPECT_EQ(snapshot.playTodayPT, c.playToday) << c.name;
    EXPECT_EQ(snapshot.ascThisHour, c.ascHour) << c.name;
    EXPECT_EQ(snapshot.playLifetime, c.playLifetime) << c.name;
    EXPECT_EQ(snapshot.ascLifetime, c.ascLifetime) << c.name;
    EXPECT_EQ(snapshot.playWindowStart, at("2024-05-01T07:00:00Z")) << c.name;
    EXPECT_EQ(snapshot.ascWindowStart, at("2024-05-01T10:00:00Z")) << c.name;
  }
  EXPECT_EQ(logText.str().find("corrupt"), std::string::npos);
}

TEST_F(APICounterTest, CorruptFileResetsEverythingAndStaysUntilTheNextWrite) {
  for (const char* text : {"[1, 2, 3]", "{\"play_lifetime\": 5", "", "\"text\""}) {
    logText.str("");
    writeFile(text);
    auto counter = makeCounter();
    counter->loadPersisted(file);
    const auto snapshot = counter->snapshot();
    EXPECT_EQ(snapshot.playLifetime, 0) << text;
    EXPECT_FALSE(snapshot.persistedAt) << text;
    EXPECT_NE(logText.str().find("quota-state.json is corrupt \u2014 resetting counters (file "
                                 "preserved)"),
              std::string::npos)
        << text;
    EXPECT_EQ(fileText(), text);
    counter->recordPlay(1);
    EXPECT_EQ(fileCount("play_lifetime"), 1) << text;
  }
  // A missing file is no cause for a message.
  logText.str("");
  fs::remove(file);
  makeCounter()->loadPersisted(file);
  EXPECT_EQ(logText.str(), "");
}

TEST_F(APICounterTest, PersistedAtComesBackFromTheFile) {
  writeFile(stateFile("null", "null", "0", "0", "1", "1"));
  auto counter = makeCounter();
  counter->loadPersisted(file);
  EXPECT_EQ(counter->snapshot().persistedAt, at("2024-05-01T10:05:00Z"));
}

TEST_F(APICounterTest, WindowsRollAtPacificMidnightAndTheUTCHour) {
  auto counter = makeCounter();
  counter->loadPersisted(file);
  now = at("2024-05-02T06:59:59Z");  // 23:59:59 PDT
  counter->recordPlay(10);
  counter->recordASC(4);
  EXPECT_EQ(counter->snapshot().playTodayPT, 10);
  EXPECT_EQ(counter->currentHourStart(), at("2024-05-02T06:00:00Z"));

  now = at("2024-05-02T07:00:00Z");
  auto snapshot = counter->snapshot();
  EXPECT_EQ(snapshot.playTodayPT, 0);
  EXPECT_EQ(snapshot.playLifetime, 10);
  EXPECT_EQ(snapshot.playWindowStart, at("2024-05-02T07:00:00Z"));
  EXPECT_EQ(snapshot.ascThisHour, 0);
  EXPECT_EQ(snapshot.ascLifetime, 4);

  // A clock set back leaves the later window and its count alone.
  counter->recordPlay(2);
  now = at("2024-05-01T12:00:00Z");
  snapshot = counter->snapshot();
  EXPECT_EQ(snapshot.playTodayPT, 2);
  EXPECT_EQ(snapshot.playWindowStart, at("2024-05-02T07:00:00Z"));
}

TEST_F(APICounterTest, SnapshotResetTimesFollowPacificDaylightSaving) {
  struct Case {
    const char* now;
    const char* start;
    seconds length;
  };
  for (const Case& c : {Case{"2024-03-10T19:00:00Z", "2024-03-10T08:00:00Z", 82800s},
                        Case{"2024-11-03T19:00:00Z", "2024-11-03T07:00:00Z", 90000s},
                        Case{"2024-11-03T08:30:00Z", "2024-11-03T07:00:00Z", 90000s},
                        Case{"2024-03-11T06:59:00Z", "2024-03-10T08:00:00Z", 82800s},
                        Case{"2024-07-04T19:00:00Z", "2024-07-04T07:00:00Z", 86400s},
                        Case{"2024-01-15T07:59:00Z", "2024-01-14T08:00:00Z", 86400s}}) {
    now = at(c.now);
    auto counter = makeCounter();
    counter->loadPersisted(file);
    const auto snapshot = counter->snapshot();
    ASSERT_TRUE(snapshot.playWindowStart) << c.now;
    EXPECT_EQ(*snapshot.playWindowStart, at(c.start)) << c.now;
    EXPECT_EQ(snapshot.playWindowResetsAt - *snapshot.playWindowStart, c.length) << c.now;
  }
  now = at("2024-05-01T10:59:59.999Z");
  auto counter = makeCounter();
  const auto snapshot = counter->snapshot();
  EXPECT_EQ(snapshot.ascWindowStart, at("2024-05-01T10:00:00Z"));
  EXPECT_EQ(snapshot.ascWindowResetsAt, at("2024-05-01T11:00:00Z"));
  EXPECT_EQ(snapshot.playLimitPerDay, 200000);
  EXPECT_EQ(snapshot.ascLimitPerHour, 3600);
  EXPECT_EQ(snapshot.playWindowLabel, "today (Pacific)");
  EXPECT_EQ(snapshot.ascWindowLabel, "this hour");
}

TEST_F(APICounterTest, MergeTakesMaximaOfCurrentWindowsOnly) {
  auto counter = makeCounter();
  counter->loadPersisted(file);
  counter->recordPlay(5);
  counter->recordASC(5);
  fs::remove(file);

  APICounter::QuotaFilePayload stale;
  stale.playWindowStart = at("2024-04-30T07:00:00Z");
  stale.ascWindowStart = at("2024-05-01T09:00:00Z");
  stale.playToday = 100;
  stale.ascThisHour = 100;
  stale.playLifetime = 50;
  stale.ascLifetime = 3;
  EXPECT_TRUE(counter->merge(stale));
  auto snapshot = counter->snapshot();
  EXPECT_EQ(snapshot.playTodayPT, 5);
  EXPECT_EQ(snapshot.ascThisHour, 5);
  EXPECT_EQ(snapshot.playLifetime, 50);
  EXPECT_EQ(snapshot.ascLifetime, 5);
  EXPECT_EQ(fileCount("play_lifetime"), 50);

  fs::remove(file);
  EXPECT_FALSE(counter->merge(stale));
  EXPECT_FALSE(fs::exists(file));

  APICounter::QuotaFilePayload current = stale;
  current.playWindowStart = at("2024-05-01T07:00:00Z");
  current.ascWindowStart = at("2024-05-01T10:00:00Z");
  current.playToday = 9;
  current.ascThisHour = 2;
  EXPECT_TRUE(counter->merge(current));
  snapshot = counter->snapshot();
  EXPECT_EQ(snapshot.playTodayPT, 9);
  EXPECT_EQ(snapshot.ascThisHour, 5);
  EXPECT_EQ(fileCount("play_today_pt"), 9);
  EXPECT_FALSE(counter->merge(current));

  APICounter::QuotaFilePayload unset;
  unset.playToday = 1000;
  EXPECT_FALSE(counter->merge(unset));
}

TEST_F(APICounterTest, PayloadParseReadsTheSameFieldsAsLoading) {
  EXPECT_FALSE(APICounter::QuotaFilePayload::parse("not json"));
  EXPECT_FALSE(APICounter::QuotaFilePayload::parse("[]"));
  EXPECT_FALSE(APICounter::QuotaFilePayload::parse("42"));
  EXPECT_EQ(APICounter::QuotaFilePayload::parse("{}"), APICounter::QuotaFilePayload{});

  const auto payload = APICounter::QuotaFilePayload::parse(stateFile(
      "\"2024-05-01T07:00:00.000Z\"", "null", "40", "\"7\"", "900", "80"));
  ASSERT_TRUE(payload);
  APICounter::QuotaFilePayload expected;
  expected.playWindowStart = at("2024-05-01T07:00:00Z");
  expected.playToday = 40;
  expected.playLifetime = 900;
  expected.ascLifetime = 80;
  EXPECT_EQ(*payload, expected);
}

TEST_F(APICounterTest, FailedWritesAreLoggedAndCountsKept) {
  fs::create_directories(file);  // a folder in the file's place: no rename can replace it
  auto counter = makeCounter();
  counter->loadPersisted(file);
  counter->recordPlay(1);
  EXPECT_NE(logText.str().find("quota-state persist failed: "), std::string::npos);
  EXPECT_EQ(counter->snapshot().playLifetime, 1);
  EXPECT_EQ(counter->snapshot().persistedAt, now);
  EXPECT_ANY_THROW(counter->persist());
  counter->flush();

  // The next due record, 5 seconds of uptime after the failed one, succeeds once the way is clear.
  fs::remove_all(file);
  uptime += 2;
  counter->recordPlay(1);
  EXPECT_FALSE(fs::exists(file));
  uptime += 3;
  counter->recordPlay(1);
  EXPECT_EQ(fileCount("play_lifetime"), 3);
}

TEST_F(APICounterTest, WritesKeepTheFileModeAndSaturateHugeCounts) {
  writeFile(stateFile("null", "null", "0", "0", "9223372036854775807", "0"));
  ::chmod(file.c_str(), 0600);
  auto counter = makeCounter();
  counter->loadPersisted(file);
  counter->recordPlay(5);
  EXPECT_EQ(counter->snapshot().playLifetime, INT64_MAX);
  EXPECT_EQ(fileCount("play_lifetime"), INT64_MAX);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(APICounterTest, ConcurrentRecordsAreAllCounted) {
  auto counter = makeCounter();
  counter->loadPersisted(file);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        counter->recordPlay(1);
        counter->recordASC(2);
        (void)counter->snapshot();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  counter->flush();
  EXPECT_EQ(fileCount("play_lifetime"), 2000);
  EXPECT_EQ(fileCount("asc_this_hour"), 4000);
}

TEST_F(APICounterTest, GermanLocaleAndBerlinZoneChangeNeitherFileNorWindows) {
  const std::string savedLocale = std::setlocale(LC_ALL, nullptr);
  const char* savedTZ = getenv("TZ");
  const std::optional<std::string> oldTZ = savedTZ ? std::optional<std::string>(savedTZ) : std::nullopt;
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  std::unique_ptr<icu::TimeZone> oldICUZone(icu::TimeZone::createDefault());
  icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));

  now = at("2024-03-31T00:30:00.5Z");  // Berlin switches to summer time this night
  auto counter = makeCounter();
  counter->loadPersisted(file);
  counter->recordPlay(1234567);
  const std::string text = fileText();
  EXPECT_NE(text.find("1234567"), std::string::npos);
  EXPECT_EQ(text.find("1.234.567"), std::string::npos);
  EXPECT_EQ(fileJSON()["play_window_start_iso"]->stringValue(), "2024-03-30T07:00:00.000Z");
  EXPECT_EQ(fileJSON()["asc_window_start_iso"]->stringValue(), "2024-03-31T00:00:00.000Z");
  EXPECT_EQ(fileJSON()["persistedAtIso"]->stringValue(), "2024-03-31T00:30:00.500Z");
  const auto snapshot = counter->snapshot();
  EXPECT_EQ(snapshot.playWindowResetsAt, at("2024-03-31T07:00:00Z"));

  auto reloaded = makeCounter();
  reloaded->loadPersisted(file);
  EXPECT_EQ(reloaded->snapshot().playTodayPT, 1234567);

  icu::TimeZone::adoptDefault(oldICUZone.release());
  if (oldTZ) setenv("TZ", oldTZ->c_str(), 1); else unsetenv("TZ");
  tzset();
  std::setlocale(LC_ALL, savedLocale.c_str());
}
