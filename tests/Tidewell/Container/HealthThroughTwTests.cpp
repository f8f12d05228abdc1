// The portfolio health tools end to end: the real `tidewell` executable headless and the real
// `tw` helper over the agent socket. Without store keys the sweep walks the apps and ends
// "no_store_keys".
#include <signal.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../../tw/TwRunner.hpp"
#include "ThroughTwFixture.hpp"
#include "TWDomain/StoreSync/DeployRecord.hpp"
#include "tests/support/ChildProcess.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

class HealthThroughTwTest : public ThroughTwFixture {
 protected:
  HealthThroughTwTest() : ThroughTwFixture("tw-health") {}

  JSONValue sweep(const std::string& action) {
    const TwResult result = runTw({"call", "portfolio_sweep", "--json", R"({"action":")" + action + R"("})"}, environment());
    EXPECT_EQ(result.status, 0) << result.err;
    return JSONValue::parse(result.out);
  }
};

TEST_F(HealthThroughTwTest, HealthToolsAnswerThroughTheSocket) {
  for (const char* app : {"tide_clock", "weather_now"}) {
    fs::create_directories(home_ / "apps" / app / "android");
    std::ofstream(home_ / "apps" / app / "pubspec.yaml") << "name: " << app << "\nversion: 1.0.0+1\n";
  }
  fs::create_directories(root_);
  std::ofstream(root_ / "config.json") << JSONValue::object({{"portfolioRoots", JSONValue::array({JSONValue::object(
                                                                  {{"path", (home_ / "apps").string()}, {"label", "Apps"}})})}})
                                              .encoded();
  const pid_t pid = startTidewell();
  ASSERT_TRUE(agentSocketAnswers());

  const JSONValue started = sweep("start");
  EXPECT_EQ(*started["started"], JSONValue(true)) << started.encoded();
  EXPECT_EQ(*started["alreadyRunning"], JSONValue(false));
  ASSERT_NE(started["progress"], nullptr);
  EXPECT_NE((*started["progress"])["errors"], nullptr);

  JSONValue status;
  ASSERT_TRUE(testsupport::eventually([&] {
    status = sweep("status");
    return *status["monitorAttached"] == JSONValue(false);
  }));
  const JSONValue& progress = *status["progress"];
  EXPECT_EQ(*progress["running"], JSONValue(false)) << status.encoded();
  EXPECT_EQ(*progress["completed"], JSONValue(2));
  EXPECT_EQ(*progress["total"], JSONValue(2));
  EXPECT_EQ(*progress["lastForce"], JSONValue(true));
  EXPECT_TRUE(progress["lastFinishedAtIso"]->stringValue());
  EXPECT_EQ(*status["canStop"], JSONValue(false));
  // Without store keys nothing is recorded: the next daily sweep stays due.
  EXPECT_FALSE(fs::exists(root_ / "sweep-state.json"));

  const TwResult stop = runTw({"call", "portfolio_sweep", "--json", R"({"action":"stop"})"}, environment());
  EXPECT_NE(stop.status, 0);
  EXPECT_NE((stop.out + stop.err).find("no sweep is running"), std::string::npos) << stop.out << stop.err;

  // The attention list reads the deploy records afresh on every call.
  DeployRecord failed;
  failed.id = "job-1";
  failed.appId = "tide_clock";
  failed.lane = "production";
  failed.status = "failed";
  failed.startedAt = std::chrono::system_clock::now() - std::chrono::hours(1);
  fs::create_directories(root_ / "jobs");
  std::ofstream(root_ / "jobs" / "job-1.json") << failed.toJSON().encoded();
  const TwResult portfolio =
      runTw({"call", "portfolio_get", "--json", R"({"include":["attention"]})"}, environment());
  ASSERT_EQ(portfolio.status, 0) << portfolio.err;
  const JSONValue attention = *JSONValue::parse(portfolio.out)["attention"];
  ASSERT_EQ(attention["items"]->arrayValue()->size(), 1u) << portfolio.out;
  const JSONValue& item = (*attention["items"]->arrayValue())[0];
  EXPECT_EQ(*item["id"], JSONValue("failed_deploy:job-1"));
  EXPECT_TRUE(item["appName"]->stringValue());
  EXPECT_EQ(*item["severity"], JSONValue("warning"));
  EXPECT_EQ(attention["sources"]->objectValue()->size(), 5u);
  EXPECT_EQ(*(*attention["counts"])["total"], JSONValue(1));

  // The ranking and the digest come from the same saved state; the analytics sources answer too,
  // and without a Google service account daily users say why they are missing.
  const TwResult metrics =
      runTw({"call", "portfolio_get", "--json", R"({"include":["ranked","digest_summary"]})"}, environment());
  ASSERT_EQ(metrics.status, 0) << metrics.err;
  const JSONValue figures = JSONValue::parse(metrics.out);
  EXPECT_EQ(*(*(*figures["digestSummary"])["crashes"])["urgent"], JSONValue(0)) << metrics.out;
  EXPECT_EQ(*(*figures["digestSummary"])["revenue"], JSONValue());
  ASSERT_TRUE(figures["ranked"]->arrayValue()) << metrics.out;
  EXPECT_EQ(*figures["metricError"], JSONValue());
  EXPECT_EQ(*figures["metricNotes"], JSONValue("DAU: not available (needs a Google service account and Firebase)"));

  // The sign-in check answers for real: nothing is set up in this home, every probe says so.
  const TwResult logins = runTw({"call", "system_logins"}, environment());
  ASSERT_EQ(logins.status, 0) << logins.err;
  const JSONValue loginReport = JSONValue::parse(logins.out);
  ASSERT_TRUE(loginReport["items"] && loginReport["items"]->arrayValue()) << logins.out;
  const JSONValue::Array& loginItems = *loginReport["items"]->arrayValue();
  ASSERT_GE(loginItems.size(), 8u) << logins.out;
  EXPECT_EQ(*loginItems.front()["id"], JSONValue("google_adc"));
  EXPECT_EQ(*loginItems.back()["id"], JSONValue("github"));

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(testsupport::waitExit(pid), 0);
}

}  // namespace
}  // namespace tw::testing
