#include <gtest/gtest.h>

#include <stdexcept>

#include "TWDomain/Analytics/DauService.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {
namespace {

using Status = DauProvisionResult::Status;

GaDauPoint gaRow(const std::string& date, std::int64_t users, std::optional<std::string> platform) {
  return {date, users, std::move(platform)};
}

GaTrendPoint cohort(const std::string& date, std::int64_t size, std::optional<double> retention) {
  return {date, size, retention};
}

TEST(DauSeriesMerge, PlatformsAnyCaseOthersOnlyInTotalsDuplicatesAdd) {
  const auto series = DauService::mergeSeries({gaRow("20260102", 5, "web"), gaRow("20260101", 3, "Android"),
                                               gaRow("20260101", 4, "iOS"), gaRow("20260101", 2, std::nullopt),
                                               gaRow("20260101", 1, "ANDROID")});
  ASSERT_EQ(series.size(), 2u);
  EXPECT_EQ(series[0], (DauPoint{"20260101", 10, 4, 4}));
  EXPECT_EQ(series[1], (DauPoint{"20260102", 5, std::nullopt, std::nullopt}));
  EXPECT_EQ(series[1].toJSON().encoded(), R"({"date":"20260102","users":5})");
}

TEST(DauRetentionTrend, LatestAndDeltaOverAtMostSevenPriorValues) {
  using Points = std::vector<GaTrendPoint>;
  EXPECT_EQ(DauService::latestAndDelta(Points{cohort("a", 0, std::nullopt)}),
            std::make_pair(std::optional<double>(), std::optional<double>()));
  EXPECT_EQ(DauService::latestAndDelta(Points{cohort("a", 0, std::nullopt), cohort("b", 4, 0.5)}),
            std::make_pair(std::optional<double>(0.5), std::optional<double>()));
  Points nine;
  nine.push_back(cohort("first", 10, 100.0));  // the eighth value back stays out of the mean
  for (int i = 0; i < 7; ++i) nine.push_back(cohort("p", 10, 0.2));
  nine.push_back(cohort("last", 10, 0.5));
  const auto [latest, delta] = DauService::latestAndDelta(nine);
  EXPECT_EQ(latest, 0.5);
  ASSERT_TRUE(delta);
  EXPECT_NEAR(*delta, 0.3, 1e-12);
}

struct DauServiceFixture : ::testing::Test {
  double clock = 1000;
  int provisionCalls = 0;
  int seriesCalls = 0;
  int trendCalls = 0;
  std::optional<std::string> keyPath = std::string("/keys/sa.json");
  std::string email = "sa@p.iam.gserviceaccount.com";
  DauProvisionResult provision{Status::ok, "proj", "4242", std::nullopt};
  std::vector<GaDauPoint> rows;
  bool seriesFails = false;

  DauService service() {
    DauService::Deps deps;
    deps.runtimeDir = "/data";
    deps.serviceAccountPath = [this] { return keyPath; };
    deps.saEmailFromJson = [this](const std::string& path) {
      if (path == "/keys/unreadable.json") throw std::runtime_error("No such file");
      return email;
    };
    deps.loadDauSA = [](const std::string& path) {
      if (path == "/keys/refused.json") throw GoogleCredsError::saConfig("invalid_grant");
      return std::string("tok");
    };
    deps.ensureProvisioned = [this](const std::string&, const std::filesystem::path&, const std::filesystem::path& runtime,
                                    const std::string&) {
      EXPECT_EQ(runtime, "/data");
      ++provisionCalls;
      return provision;
    };
    deps.fetchDauSeries = [this](const std::string& property, const std::string& quota, const std::string& token,
                                 std::int64_t) {
      EXPECT_EQ(property + quota + token, "4242projtok");
      ++seriesCalls;
      if (seriesFails) throw std::runtime_error("malformed GA Data API row: x");
      return rows;
    };
    deps.fetchRetentionTrend = [this](const std::string&, const std::string&, const std::string&, std::int64_t metric,
                                      std::int64_t) {
      ++trendCalls;
      if (metric == 7) return std::vector<GaTrendPoint>{cohort("2026-01-01", 0, std::nullopt)};
      return std::vector<GaTrendPoint>{cohort("2026-01-01", 10, 0.4), cohort("2026-01-02", 10, 0.6)};
    };
    deps.now = [this] { return clock; };
    return DauService(std::move(deps));
  }
};

TEST_F(DauServiceFixture, SeriesTotalsAverageAndLastFinalizedDay) {
  DauService dau = service();
  DauResponse empty = dau.dau("app", "/p", 30);
  EXPECT_EQ(empty.status, Status::ok);
  EXPECT_EQ(empty.series, std::vector<DauPoint>{});
  EXPECT_EQ(empty.total, 0);
  EXPECT_EQ(empty.avg, 0.0);
  EXPECT_EQ(empty.lastFinalizedDate, std::nullopt);

  rows = {gaRow("20260101", 7, "android")};
  dau.clearCache();
  DauResponse one = dau.dau("app", "/p", 30);
  EXPECT_EQ(one.total, 7);
  EXPECT_EQ(one.avg, 7.0);
  EXPECT_EQ(one.lastFinalizedDate, "20260101");

  rows = {gaRow("20260101", 1, "android"), gaRow("20260102", 2, "ios"), gaRow("20260103", 2, "ios")};
  const DauResponse three = dau.dauUncached("app", "/p", 30);
  EXPECT_EQ(three.avg, 1.7);
  EXPECT_EQ(three.lastFinalizedDate, std::nullopt);
  EXPECT_EQ(dau.dau("app", "/p", 30), one);  // the uncached answer never reaches the cache
  clock += DauService::okTTL;
  EXPECT_EQ(dau.dau("app", "/p", 30).lastFinalizedDate, "20260102");
  const JSONValue json = three.toJSON();
  EXPECT_TRUE(json["lastFinalizedDate"]->isNull());
  EXPECT_EQ(json["status"]->stringValue(), "ok");
}

TEST_F(DauServiceFixture, KeyAndCredentialFailuresAreNeverCached) {
  struct Case {
    std::optional<std::string> key;
    std::string email;
    std::string detail;
  };
  const std::vector<Case> cases{
      {std::nullopt, "e",
       "No service account configured for DAU. Choose a Google (or Play) service-account key in Settings → Keys & "
       "credentials."},
      {"/keys/unreadable.json", "e", "SA JSON read: No such file"},
      {"/keys/sa.json", "", "SA JSON missing client_email field"},
      {"/keys/refused.json", "e", "SA config: invalid_grant"},
  };
  for (const Case& c : cases) {
    keyPath = c.key;
    email = c.email;
    DauService dau = service();
    for (int call = 0; call < 2; ++call) {
      EXPECT_EQ(dau.dau("app", "/p", 30).detail, c.detail);
      const RetentionResponse retention = dau.retention("app", "/p", 1, 14);
      EXPECT_EQ(retention.detail, c.detail);
      EXPECT_EQ(retention.metricDay, 1);
    }
  }
  EXPECT_EQ(seriesCalls + trendCalls, 0);
}

TEST_F(DauServiceFixture, ProvisioningAndReportFailuresCachedForAMinute) {
  provision = {Status::needsReauth, std::nullopt, std::nullopt, "sign in again"};
  DauService dau = service();
  EXPECT_EQ(dau.dau("app", "/p", 30).detail, "sign in again");
  EXPECT_EQ(dau.dau("app", "/p", 30).status, Status::needsReauth);
  EXPECT_EQ(provisionCalls, 1);
  clock += DauService::errorTTL;
  provision = {Status::ok, "proj", "4242", std::nullopt};
  seriesFails = true;
  const DauResponse failed = dau.dau("app", "/p", 30);
  EXPECT_EQ(failed.status, Status::error);
  EXPECT_EQ(failed.detail, "malformed GA Data API row: x");
  EXPECT_EQ(failed.propertyId, "4242");
  dau.dau("app", "/p", 30);
  EXPECT_EQ(seriesCalls, 1);
}

TEST_F(DauServiceFixture, CancelledFailureIsNotRemembered) {
  provision = {Status::error, "proj", std::nullopt, "GCP bootstrap: x"};
  DauService dau = service();
  std::stop_source cancelled;
  cancelled.request_stop();
  dau.dau("app", "/p", 30, cancelled.get_token());
  dau.dau("app", "/p", 30);
  EXPECT_EQ(provisionCalls, 2);
}

TEST_F(DauServiceFixture, RetentionAnswersCachedPerMetricAndCleared) {
  DauService dau = service();
  const RetentionResponse empty = dau.retention("app", "/p", 7, 14);
  EXPECT_EQ(empty.status, Status::ok);
  EXPECT_EQ(empty.latestValue, std::nullopt);
  EXPECT_EQ(empty.deltaVsPrior, std::nullopt);
  const RetentionResponse day1 = dau.retention("app", "/p", 1, 14);
  EXPECT_EQ(day1.latestValue, 0.6);
  EXPECT_NEAR(*day1.deltaVsPrior, 0.2, 1e-12);
  dau.retention("app", "/p", 1, 14);
  EXPECT_EQ(trendCalls, 2);
  dau.clearCache();
  dau.retention("app", "/p", 1, 14);
  EXPECT_EQ(trendCalls, 3);
  EXPECT_EQ(day1.toJSON()["points"]->arrayValue()->at(0).encoded(), R"({"cohort_size":10,"date":"2026-01-01","retention":0.4})");
}

}  // namespace
}  // namespace tw
