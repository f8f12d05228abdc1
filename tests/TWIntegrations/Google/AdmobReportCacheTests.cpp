#include "TWIntegrations/Google/AdmobReportCache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <thread>

#include "GoogleTestSupport.hpp"

namespace tw {
namespace {

using googletest::FakeTransport;

const std::vector<std::string> dims = {"DATE", "APP"};
const std::vector<std::string> metrics = {"ESTIMATED_EARNINGS", "IMPRESSIONS", "IMPRESSION_RPM"};
const std::string account = "accounts/pub-1";
const CivilDay today{2026, 3, 10};

double noonOf(const CivilDay& day) { return static_cast<double>(day.julianDayNumber() - 2440588) * 86400.0 + 43200.0; }

std::string dayText(const JSONValue& reportSpec, const char* which) {
  const JSONValue& day = *(*reportSpec["dateRange"])[which];
  return CivilDay{*day["year"]->intValue(), *day["month"]->intValue(), *day["day"]->intValue()}.isoString();
}

JSONValue rowElement(const std::string& date, const std::string& app) {
  std::string compact = date;
  compact.erase(std::remove(compact.begin(), compact.end(), '-'), compact.end());
  return JSONValue::object(
      {{"row", JSONValue::object({{"dimensionValues", JSONValue::object({{"DATE", JSONValue::object({{"value", compact}})},
                                                                         {"APP", JSONValue::object({{"value", app}})}})},
                                  {"metricValues", JSONValue::object({{"IMPRESSIONS", JSONValue::object({{"integerValue", "1"}})}})}})}});
}

class AdmobCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Answers every report with rows for its first and last day, last day first.
    transport->setResponder([this](const HTTPRequest& request) -> FakeTransport::Answer {
      const JSONValue reportSpec = *googletest::bodyJSON(request)["reportSpec"];
      ++fetches;
      asked.push_back(dayText(reportSpec, "startDate") + ".." + dayText(reportSpec, "endDate"));
      return HTTPResponse{200,
                          JSONValue::array({JSONValue::object({{"header", JSONValue::object()}}),
                                            rowElement(dayText(reportSpec, "endDate"), "app-b"),
                                            rowElement(dayText(reportSpec, "startDate"), "app-a"),
                                            JSONValue::object({{"footer", JSONValue::object()}})})
                              .encoded(),
                          {}};
    });
  }

  AdmobReportCache::Report ask(AdmobReportCache& cache, CivilDay start, CivilDay end, std::string kind = "network",
                               std::optional<std::string> tz = std::nullopt, std::vector<std::string> dimensions = dims) {
    return cache.rows(client, "tok", account, start, end, dimensions, metrics, scratch.root(), today, tz, kind);
  }
  AdmobReportCache makeCache() {
    return AdmobReportCache([this] { return now.load(); });
  }
  std::filesystem::path cacheFolder() const { return scratch.root() / "admob-cache"; }
  std::vector<std::filesystem::path> cacheFiles() const {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(cacheFolder()))
      for (const auto& entry : std::filesystem::directory_iterator(cacheFolder())) files.push_back(entry.path());
    return files;
  }

  googletest::Scratch scratch;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  AdmobClient client{transport, [](double) {}, GoogleEndpoints{}, [] { return 0.0; }};
  std::atomic<double> now{noonOf(today)};
  std::atomic<int> fetches{0};
  std::vector<std::string> asked;
};

TEST_F(AdmobCacheTest, PastSliceServedFromMemoryThenFromFileAfterRestart) {
  auto cache = makeCache();
  const auto first = ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 9});
  EXPECT_EQ(asked, std::vector<std::string>{"2026-03-01..2026-03-09"});
  ASSERT_EQ(first.rows.size(), 2u);
  EXPECT_EQ(first.rows[0].date, "2026-03-09");  // a past range keeps the API's order
  EXPECT_EQ(first.rows[1].date, "2026-03-01");
  EXPECT_EQ(first.fetchedAt, Instant(std::chrono::seconds(static_cast<long long>(noonOf(today)))));

  now = now + 100;
  EXPECT_EQ(ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 9}), first);
  EXPECT_EQ(fetches, 1);

  // The file holds the envelope in the shared pretty form.
  const auto files = cacheFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string key = AdmobReportCache::sliceKey(account, "network", CivilDay{2026, 3, 1}, CivilDay{2026, 3, 9}, dims, metrics, "");
  EXPECT_EQ(files[0], AdmobReportCache::slicePath(scratch.root(), key));
  const JSONValue envelope = JSONValue::parse(googletest::readText(files[0]));
  EXPECT_EQ(*envelope["expires_at"], JSONValue(noonOf(today) + 21600));
  EXPECT_EQ(*envelope["fetched_at"], JSONValue(noonOf(today)));
  EXPECT_EQ(envelope["rows"]->arrayValue()->size(), 2u);
  EXPECT_NE(googletest::readText(files[0]).find("\"expires_at\" : "), std::string::npos);

  auto restarted = makeCache();
  EXPECT_EQ(ask(restarted, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 9}), first);
  EXPECT_EQ(fetches, 1);

  // After the lifetime, memory and file are both stale.
  now = noonOf(today) + 21600;
  ask(restarted, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 9});
  EXPECT_EQ(fetches, 2);
}

TEST_F(AdmobCacheTest, RangeThroughTodayIsTwoSlicesSorted) {
  auto cache = makeCache();
  const auto report = ask(cache, today.adding(-29), today);
  EXPECT_EQ(asked, (std::vector<std::string>{"2026-02-09..2026-03-09", "2026-03-10..2026-03-10"}));
  std::vector<std::pair<std::string, std::string>> order;
  for (const auto& row : report.rows) order.emplace_back(row.date, *row.admobAppID);
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::string>>{
                       {"2026-02-09", "app-a"}, {"2026-03-09", "app-b"}, {"2026-03-10", "app-a"}, {"2026-03-10", "app-b"}}));
  // Only the past slice reaches the disk.
  EXPECT_EQ(cacheFiles().size(), 1u);

  // Today's slice lives 15 minutes; its fetch time is the answer's.
  now = now + 900;
  const auto later = ask(cache, today.adding(-29), today);
  EXPECT_EQ(fetches, 3);
  EXPECT_EQ(later.fetchedAt, Instant(std::chrono::seconds(static_cast<long long>(noonOf(today) + 900))));
}

TEST_F(AdmobCacheTest, FutureDaysAreNeverAskedFor) {
  auto cache = makeCache();
  const auto tomorrow = ask(cache, today.adding(1), today.adding(7));
  EXPECT_TRUE(tomorrow.rows.empty());
  EXPECT_EQ(tomorrow.fetchedAt, Instant(std::chrono::seconds(static_cast<long long>(noonOf(today)))));
  EXPECT_EQ(fetches, 0);

  ask(cache, today, today.adding(7));
  EXPECT_EQ(asked, std::vector<std::string>{"2026-03-10..2026-03-10"});
  EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(AdmobCacheTest, TodayDefaultsToTheUTCDayOfTheClock) {
  auto cache = makeCache();
  now = noonOf(today) - 12 * 3600 + 30;  // 00:00:30 UTC, still the day before in New York
  cache.rows(client, "tok", account, today, today, dims, metrics, scratch.root(), std::nullopt, "America/New_York", "network");
  EXPECT_EQ(asked, std::vector<std::string>{"2026-03-10..2026-03-10"});
}

TEST_F(AdmobCacheTest, ConcurrentAskersShareOneFetch) {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool arrived = false;
  transport->setResponder([&](const HTTPRequest&) -> FakeTransport::Answer {
    std::unique_lock lock(mutex);
    arrived = true;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    ++fetches;
    return HTTPResponse{200, JSONValue::array({rowElement("2026-03-01", "x")}).encoded(), {}};
  });
  auto cache = makeCache();
  AdmobReportCache::Report a;
  AdmobReportCache::Report b;
  std::thread first([&] { a = ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 2}); });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return arrived; });
  }
  std::thread second([&] { b = ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 2}); });
  std::this_thread::yield();
  {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  first.join();
  second.join();
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.rows.size(), 1u);
}

TEST_F(AdmobCacheTest, FilesWithoutFetchTimeExpiredOrBroken) {
  const std::string key = AdmobReportCache::sliceKey(account, "network", CivilDay{2026, 3, 1}, CivilDay{2026, 3, 2}, dims, metrics, "");
  const auto path = AdmobReportCache::slicePath(scratch.root(), key);
  const double expires = noonOf(today) + 600;
  googletest::writeText(path, JSONValue::object({{"expires_at", expires},
                                                 {"rows", JSONValue::array({AdmobRow{"2026-03-01", "x", 1, 2, 3, {}, {}}.toJSON()})},
                                                 {"extra", "ignored"}})
                                  .encoded(true));
  auto cache = makeCache();
  const auto report = ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 2});
  EXPECT_EQ(fetches, 0);
  EXPECT_EQ(report.fetchedAt, Instant(std::chrono::seconds(static_cast<long long>(expires - 21600))));
  EXPECT_EQ(report.rows, (std::vector<AdmobRow>{{"2026-03-01", "x", 1, 2, 3, {}, {}}}));

  // Expired or undecodable files are misses and stay until the prune says otherwise.
  auto fresh = makeCache();
  now = expires;
  googletest::writeText(path, R"({"expires_at":1,"rows":[{"impressions":"not a number"}]})");
  ask(fresh, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 2});
  EXPECT_EQ(fetches, 1);
}

TEST_F(AdmobCacheTest, DiskPruneDeletesOnlyLongExpiredJSONFiles) {
  const double t = noonOf(today);
  googletest::writeText(cacheFolder() / "old.json", R"({"expires_at":)" + std::to_string(static_cast<long long>(t - 86401)) + R"(,"rows":[]})");
  googletest::writeText(cacheFolder() / "recent.json", R"({"expires_at":)" + std::to_string(static_cast<long long>(t - 86399)) + R"(,"rows":[]})");
  googletest::writeText(cacheFolder() / "broken.json", "{not json");
  googletest::writeText(cacheFolder() / "notes.txt", R"({"expires_at":0})");
  googletest::writeText(cacheFolder() / "old.json.bak", R"({"expires_at":0})");

  auto cache = makeCache();
  ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 1});  // the first past fetch always prunes
  EXPECT_FALSE(std::filesystem::exists(cacheFolder() / "old.json"));
  for (const char* kept : {"recent.json", "broken.json", "notes.txt", "old.json.bak"}) {
    EXPECT_TRUE(std::filesystem::exists(cacheFolder() / kept)) << kept;
  }

  // At most once per six hours.
  now = t + 100;
  ask(cache, CivilDay{2026, 3, 2}, CivilDay{2026, 3, 2});
  EXPECT_TRUE(std::filesystem::exists(cacheFolder() / "recent.json"));
  now = t + 21600;
  ask(cache, CivilDay{2026, 3, 3}, CivilDay{2026, 3, 3});
  EXPECT_FALSE(std::filesystem::exists(cacheFolder() / "recent.json"));
  EXPECT_TRUE(std::filesystem::exists(cacheFolder() / "broken.json"));

  // A folder that cannot be listed is no failure.
  AdmobReportCache other([this] { return now.load(); });
  EXPECT_NO_THROW(other.pruneDiskIfDue(scratch.root() / "missing"));
}

TEST_F(AdmobCacheTest, ErrorsAreRememberedOnlyWhenTheyAreAdmobErrors) {
  auto cache = makeCache();
  int calls = 0;
  transport->setResponder([&](const HTTPRequest&) -> FakeTransport::Answer {
    ++calls;
    return HTTPResponse{403, R"({"error":{"message":"Request had insufficient authentication scopes.","status":"PERMISSION_DENIED"}})", {}};
  });
  AdmobError first(AdmobError::Kind::api, "");
  try {
    ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 2});
  } catch (const AdmobError& error) {
    first = error;
  }
  EXPECT_EQ(first.kind(), AdmobError::Kind::scope);
  now = now + 59;
  try {
    ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 2});
    FAIL();
  } catch (const AdmobError& error) {
    EXPECT_EQ(error, first);
  }
  EXPECT_EQ(calls, 1);
  now = now + 1;
  EXPECT_THROW(ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 2}), AdmobError);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(cacheFiles().empty());

  // Not an AdmobError: fetched again at once.
  transport->setResponder([&](const HTTPRequest&) -> FakeTransport::Answer {
    ++calls;
    return HTTPResponse{200, "<html>", {}};
  });
  EXPECT_THROW(ask(cache, CivilDay{2026, 2, 1}, CivilDay{2026, 2, 2}), JSONParseError);
  EXPECT_THROW(ask(cache, CivilDay{2026, 2, 1}, CivilDay{2026, 2, 2}), JSONParseError);
  EXPECT_EQ(calls, 4);

  // A failing past slice ends the request before today is asked for.
  transport->setResponder([&](const HTTPRequest&) -> FakeTransport::Answer {
    ++calls;
    return HTTPResponse{404, "{}", {}};
  });
  EXPECT_THROW(ask(cache, CivilDay{2026, 1, 1}, today), AdmobError);
  EXPECT_EQ(calls, 5);
}

TEST_F(AdmobCacheTest, SliceKeys) {
  EXPECT_EQ(AdmobReportCache::sliceKeyText("accounts/pub-1", "network", CivilDay{2026, 3, 1}, CivilDay{2026, 3, 9}, {"DATE", "APP"},
                                           {}, "Europe/Berlin"),
            R"({"account": "accounts/pub-1", "dims": ["DATE", "APP"], "end": "2026-03-09", "kind": "network", )"
            R"("metrics": [], "start": "2026-03-01", "tz": "Europe/Berlin", "v": "v3"})");
  EXPECT_EQ(AdmobReportCache::sliceKeyText("a\"\\\t\n\r\x01/é", "k", CivilDay{1, 1, 1}, CivilDay{1, 1, 1}, {}, {}, ""),
            "{\"account\": \"a\\\"\\\\\\t\\n\\r\\u0001/é\", \"dims\": [], \"end\": \"0001-01-01\", \"kind\": \"k\", "
            "\"metrics\": [], \"start\": \"0001-01-01\", \"tz\": \"\", \"v\": \"v3\"}");
  const std::string key = AdmobReportCache::sliceKey(account, "network", today, today, dims, metrics, "");
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);

  // The zone changes the key but not the request; so does the order of dimensions; a kind other
  // than exactly "mediation" asks for the network report.
  auto cache = makeCache();
  ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 1}, "network", "UTC");
  ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 1}, "network", "Asia/Tokyo");
  ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 1}, "network", "UTC", {"APP", "DATE"});
  ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 1}, "Mediation", "UTC");
  ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 1}, "mediation", "UTC");
  EXPECT_EQ(fetches, 5);
  const auto requests = transport->requests();
  EXPECT_EQ(requests[0].body, requests[1].body);
  EXPECT_NE(requests[3].url.find("networkReport:generate"), std::string::npos);
  EXPECT_NE(requests[4].url.find("mediationReport:generate"), std::string::npos);
}

TEST_F(AdmobCacheTest, ClearForgetsMemoryOnly) {
  auto cache = makeCache();
  ask(cache, today.adding(-3), today);
  EXPECT_EQ(fetches, 2);
  cache.clear();
  ask(cache, today.adding(-3), today);
  EXPECT_EQ(fetches, 3);  // the past slice came from its file, today was fetched again
  EXPECT_EQ(asked.back(), "2026-03-10..2026-03-10");
}

TEST_F(AdmobCacheTest, FilesReadTheSameInAnotherLocaleAndZone) {
  const std::string savedLocale = setlocale(LC_ALL, nullptr);
  const char* oldTZ = getenv("TZ");
  const std::string savedTZ = oldTZ ? oldTZ : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  setlocale(LC_ALL, "de_DE.UTF-8");
  now = noonOf(today) + 0.25;
  auto cache = makeCache();
  ask(cache, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 2});
  const std::string text = googletest::readText(cacheFiles().at(0));
  auto restarted = makeCache();
  const auto report = ask(restarted, CivilDay{2026, 3, 1}, CivilDay{2026, 3, 2});
  setlocale(LC_ALL, savedLocale.c_str());
  if (oldTZ) setenv("TZ", savedTZ.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_NE(text.find(".25"), std::string::npos) << text;
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(report.fetchedAt.time_since_epoch(),
            std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(noonOf(today) + 0.25)));
}

}  // namespace
}  // namespace tw
