#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "TWDomain/Analytics/DauPortfolio.hpp"

namespace tw {
namespace {

using RowStatus = PortfolioDauAppSummary::Status;

DauResponse seriesAnswer(const std::vector<std::int64_t>& users) {
  DauResponse response;
  response.status = DauProvisionResult::Status::ok;
  response.series.emplace();
  for (std::size_t i = 0; i < users.size(); ++i) response.series->push_back({std::to_string(20260101 + i), users[i], std::nullopt, std::nullopt});
  return response;
}

std::vector<std::int64_t> weeks(std::int64_t prior, std::int64_t last, std::size_t leading = 0) {
  std::vector<std::int64_t> users(leading, 1);
  users.insert(users.end(), 7, prior);
  users.insert(users.end(), 7, last);
  return users;
}

TEST(DauAggregateRules, SummaryFiguresFromTheSeries) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> users;
    std::optional<std::int64_t> today;
    std::optional<double> avg;
    std::optional<double> change;
  };
  std::vector<std::int64_t> thirteen = weeks(40, 50);
  thirteen.erase(thirteen.begin());
  const std::vector<Case> cases{
      {"one day", {12}, 12, 12.0, std::nullopt},
      {"thirteen days", thirteen, 50, 45.4, std::nullopt},
      {"fourteen days", weeks(40, 50), 50, 45.0, 25.0},
      {"window longer than two weeks", weeks(40, 50, 16), 50, 21.5, 25.0},
      {"prior week zero", weeks(0, 50), 50, 25.0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PortfolioDauAppSummary row = DauAggregate::summarize("a", "A", seriesAnswer(c.users), std::nullopt);
    EXPECT_EQ(row.status, RowStatus::ok);
    EXPECT_EQ(row.dauToday, c.today);
    EXPECT_EQ(row.dauAvg30d, c.avg);
    EXPECT_EQ(row.dau7dPctChange, c.change);
  }
}

TEST(DauAggregateRules, StatusesOfFailedOrEmptyAnswers) {
  DauResponse failed;
  failed.status = DauProvisionResult::Status::error;
  EXPECT_EQ(DauAggregate::summarize("a", std::nullopt, failed, std::nullopt).error, "unknown error");
  failed.status = DauProvisionResult::Status::needsFirebaseAnalytics;
  EXPECT_EQ(DauAggregate::summarize("a", std::nullopt, failed, std::nullopt).status, RowStatus::missingProvisioning);
  failed.status = DauProvisionResult::Status::ok;
  EXPECT_EQ(DauAggregate::summarize("a", std::nullopt, failed, std::nullopt).status, RowStatus::noData);
  EXPECT_EQ(DauAggregate::summarize("a", std::nullopt, std::nullopt, std::nullopt).status, RowStatus::noData);
  const PortfolioDauAppSummary thrown = DauAggregate::summarize("a", "A", seriesAnswer({1}), std::string("boom"));
  EXPECT_EQ(thrown.status, RowStatus::error);
  EXPECT_EQ(thrown.dauToday, std::nullopt);
  EXPECT_EQ(thrown.toJSON().encoded(), R"({"app_id":"a","app_name":"A","error":"boom","status":"error"})");
  EXPECT_EQ(PortfolioDauAppSummary::fromJSON(thrown.toJSON()), thrown);
  EXPECT_THROW(PortfolioDauAppSummary::fromJSON(JSONValue::parse(R"({"app_id":"a","status":"fine"})")), JSONDecodeError);
}

struct DauPortfolioFixture : ::testing::Test {
  std::vector<DauPortfolio::ScannedApp> apps;
  std::optional<std::string> keyPath = std::string("/keys/sa.json");
  std::atomic<int> requests{0};
  std::atomic<int> inFlight{0};
  std::atomic<int> mostInFlight{0};
  std::function<DauResponse(const std::string&)> answer;

  PortfolioDauResponse fetch() {
    DauPortfolio::Deps deps;
    deps.scanApps = [this] { return apps; };
    deps.serviceAccountPath = [this] { return keyPath; };
    deps.perAppDau = [this](const std::string& appId, const std::filesystem::path&, std::int64_t days) {
      EXPECT_EQ(days, 30);
      ++requests;
      const int now = ++inFlight;
      for (int seen = mostInFlight; now > seen && !mostInFlight.compare_exchange_weak(seen, now);) {
      }
      struct Leaving {
        std::atomic<int>& count;
        ~Leaving() { --count; }
      } leaving{inFlight};
      return answer(appId);
    };
    deps.now = [] { return Instant{std::chrono::seconds(1'800'000'000)}; };
    return DauPortfolio(std::move(deps)).fetch(30);
  }
};

TEST_F(DauPortfolioFixture, RowsInScanOrderAtMostFourAtATimeAndPartialTotals) {
  for (int i = 0; i < 10; ++i) apps.push_back({"app" + std::to_string(i), "App " + std::to_string(i), "/p"});
  answer = [](const std::string& appId) {
    // Later apps answer sooner, so completion order is not scan order.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * (10 - (appId.back() - '0'))));
    if (appId == "app3") throw std::runtime_error("transport failed");
    if (appId == "app5") {
      DauResponse reauth;
      reauth.status = DauProvisionResult::Status::needsReauth;
      return reauth;
    }
    return seriesAnswer({10, 20});
  };
  const PortfolioDauResponse response = fetch();
  ASSERT_EQ(response.perApp.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(response.perApp[i].appId, "app" + std::to_string(i));
  EXPECT_EQ(response.perApp[3].error, "transport failed");
  EXPECT_EQ(response.perApp[5].status, RowStatus::needsReauth);
  EXPECT_EQ(response.status, PortfolioDauResponse::Status::partial);
  EXPECT_EQ(response.totalDauToday, 8 * 20);
  EXPECT_EQ(response.totalDauAvg30d, 120.0);
  EXPECT_LE(mostInFlight.load(), 4);
  EXPECT_EQ(response.toJSON()["asOf"]->stringValue(), "2027-01-15T08:00:00.000000+00:00");
}

TEST_F(DauPortfolioFixture, NoKeyOrNoAppsIsAnErrorWithoutRequests) {
  EXPECT_EQ(fetch().status, PortfolioDauResponse::Status::error);
  apps = {{"a", std::nullopt, "/p"}, {"b", std::nullopt, "/p"}};
  keyPath.reset();
  const PortfolioDauResponse response = fetch();
  EXPECT_EQ(response.status, PortfolioDauResponse::Status::error);
  EXPECT_EQ(response.perApp[1].error, "No service account configured for DAU");
  EXPECT_EQ(response.totalDauAvg30d, 0.0);
  EXPECT_EQ(requests.load(), 0);
}

}  // namespace
}  // namespace tw
