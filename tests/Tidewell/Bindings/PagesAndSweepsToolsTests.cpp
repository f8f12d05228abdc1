// app_open's landing page and Firebase console targets, and portfolio_snapshot_refresh's sweep jobs.
#include <sys/stat.h>

#include <functional>

#include "BindingsFixture.hpp"
#include "tests/support/TestGitRepo.hpp"

namespace tw::testing {
namespace {

// A fake xdg-open first on PATH that records the addresses it is handed.
class PagesAndSweepsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    const fs::path bin = home_ / "fake-bin";
    log_ = home_ / "opened.txt";
    writeFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log_.string() + "'\n");
    ::chmod((bin / "xdg-open").c_str(), 0755);
    environment_.set("PATH", bin.string() + ":/usr/bin:/bin");
    addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
    addApp({"tide_clock", std::nullopt, "com.example.tides", std::nullopt});
  }
  std::string opened() { return readFile(log_); }

  // Every event of a job until it ends, read through `wait` (job_wait with its arguments).
  static JSONValue::Array eventsUntilEnd(const std::string& jobId, const std::function<JSONValue(JSONValue)>& wait) {
    JSONValue::Array events;
    std::int64_t afterSeq = 0;
    for (int rounds = 0; rounds < 20; ++rounds) {
      const JSONValue waited =
          wait(JSONValue::object({{"jobId", jobId}, {"afterSeq", afterSeq}, {"timeoutSec", 25}}));
      for (const JSONValue& event : *waited["events"]->arrayValue()) events.push_back(event);
      afterSeq = *waited["nextSeq"]->intValue();
      if (waited["done"]->boolValue() == true) return events;
    }
    ADD_FAILURE() << "job " << jobId << " did not end";
    return events;
  }

  JSONValue::Array jobEvents(const std::string& jobId) {
    return eventsUntilEnd(jobId, [this](JSONValue arguments) { return call("job_wait", std::move(arguments)); });
  }

  JSONValue twCall(const std::string& tool, const JSONValue& arguments) {
    const BoundedProcess::Result result = tw({"call", tool, "--json", arguments.encoded()});
    EXPECT_EQ(result.exitCode, 0) << result.stdoutData << result.stderrData;
    return JSONValue::parse(result.stdoutData);
  }

  fs::path log_;
};

TEST_F(PagesAndSweepsTest, LandingPageOpensOnlyOncePublished) {
  const fs::path pages = home_ / "pages";
  writeConfig(R"(, "githubPages": {"repo": ")" + pages.string() + R"(", "baseUrl": "https://dev.example.io/"})");
  boot();
  const JSONValue open = JSONValue::object({{"appId", "weather_now"}, {"target", "landing_page"}});
  auto refusal = [&] {
    const AgentError error = callError("app_open", open);
    EXPECT_EQ(error.code, AgentError::Code::preconditionFailed);
    EXPECT_EQ(error.detail.at("reason"), JSONValue("landing_page_not_published"));
    return error.message;
  };

  EXPECT_EQ(refusal(), "The GitHub Pages repo folder doesn't exist: " + pages.string());
  testsupport::initRepository(pages);
  testsupport::commitFile(pages, "apps/weather_now/index.html", "<h1>Weather</h1>\n", "page");
  EXPECT_EQ(refusal(), "Committed, but the GitHub Pages repo's branch has no upstream to push to.");
  EXPECT_EQ(opened(), "");

  const fs::path remote = home_ / "pages-remote.git";
  testsupport::git(home_, "init -q --bare '" + remote.string() + "'");
  testsupport::git(pages, "remote add origin '" + remote.string() + "'");
  testsupport::git(pages, "push -q -u origin main");
  const JSONValue answer = call("app_open", open);
  EXPECT_EQ(*answer["opened"], JSONValue("https://dev.example.io/apps/weather_now/"));
  EXPECT_EQ(opened(), "https://dev.example.io/apps/weather_now/\n");
}

TEST_F(PagesAndSweepsTest, LandingPageWithoutPagesSettingsSaysWhatToSetUp) {
  writeConfig();
  boot();
  const AgentError error = callError("app_open", JSONValue::object({{"appId", "tide_clock"}, {"target", "landing_page"}}));
  EXPECT_EQ(error.detail.at("reason"), JSONValue("landing_page_not_published"));
  EXPECT_EQ(error.message, "Add your GitHub Pages repo in Settings to check for a landing page.");
}

TEST_F(PagesAndSweepsTest, FirebaseConsoleOpensTheProjectsOverviewKeptToOnePathSegment) {
  writeConfig();
  boot();
  writeFile(portfolio_ / "tide_clock" / ".firebaserc", R"({"projects": {"default": " tides-prod "}})");
  writeFile(portfolio_ / "weather_now" / ".firebaserc", R"({"projects": {"default": "../../evil?x=1#y"}})");
  const JSONValue tides = call("app_open", JSONValue::object({{"appId", "tide_clock"}, {"target", "firebase_console"}}));
  EXPECT_EQ(*tides["opened"], JSONValue("https://console.firebase.google.com/project/tides-prod/overview"));
  const JSONValue weather =
      call("app_open", JSONValue::object({{"appId", "weather_now"}, {"target", "firebase_console"}}));
  EXPECT_EQ(*weather["opened"],
            JSONValue("https://console.firebase.google.com/project/..%2F..%2Fevil%3Fx%3D1%23y/overview"));

  for (const std::string& rc : {std::string(R"({"projects": {"default": ".."}})"), std::string("not json")}) {
    writeFile(portfolio_ / "weather_now" / ".firebaserc", rc);
    const AgentError error =
        callError("app_open", JSONValue::object({{"appId", "weather_now"}, {"target", "firebase_console"}}));
    EXPECT_EQ(error.code, AgentError::Code::notConfigured) << rc;
    EXPECT_EQ(error.detail.at("integration"), JSONValue("firebase"));
    EXPECT_EQ(error.message, "weather_now has no Firebase project configured");
  }
  EXPECT_EQ(opened(),
            "https://console.firebase.google.com/project/tides-prod/overview\n"
            "https://console.firebase.google.com/project/..%2F..%2Fevil%3Fx%3D1%23y/overview\n");
}

TEST_F(PagesAndSweepsTest, ReviewRefreshThroughTwRunsTheSweepAsAJobAndSavesTheSnapshot) {
  writeConfig();
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");

  const JSONValue answer = twCall("portfolio_snapshot_refresh", JSONValue::object({{"kind", "reviews"}}));
  EXPECT_EQ(*answer["kind"], JSONValue("reviews"));
  const std::string jobId = text(answer["jobId"]);
  EXPECT_EQ(services_->jobs->summary(jobId)->kind, "sweep");
  const JSONValue::Array events =
      eventsUntilEnd(jobId, [this](JSONValue arguments) { return twCall("job_wait", arguments); });

  ASSERT_EQ(events.size(), 3u) << JSONValue(events).encoded();
  EXPECT_EQ(*events[0]["phase"], JSONValue("running"));
  EXPECT_EQ(*events[0]["detail"], JSONValue::object({{"kind", "reviews"}}));
  EXPECT_EQ(*events[1]["stream"], JSONValue("meta"));
  EXPECT_EQ(*events[1]["line"], JSONValue(R"({"appsWithReviews":0,"errors":0,"totalUnanswered":0})"));
  EXPECT_EQ(*events[2]["exitCode"], JSONValue(0));

  const JSONValue portfolio = twCall("portfolio_get", JSONValue::object({{"include", JSONValue::array({"reviews_snapshot"})}}));
  EXPECT_NE(text((*portfolio["reviewsSnapshot"])["status"]), "missing") << portfolio.encoded();
  EXPECT_NE((*portfolio["reviewsSnapshot"])["fetchedAt"]->stringPointer(), nullptr) << portfolio.encoded();
}

TEST_F(PagesAndSweepsTest, CrashRefreshWithoutAKeyReportsTheEmptySweepsNumbers) {
  writeConfig();
  boot();
  const JSONValue::Array events =
      jobEvents(text(call("portfolio_snapshot_refresh", JSONValue::object({{"kind", "crashes"}}))["jobId"]));
  ASSERT_EQ(events.size(), 3u) << JSONValue(events).encoded();
  EXPECT_EQ(*events[1]["line"], JSONValue(R"({"appsWithCrashes":0,"appsWithErrors":0,"totalUrgent":0})"));
  EXPECT_EQ(*events[2]["exitCode"], JSONValue(0));
}

// A key that cannot be read fails the sweep: the job ends with the sweep's error, the call did not fail.
TEST_F(PagesAndSweepsTest, CrashRefreshEndsItsJobWithTheSweepsFailure) {
  const fs::path key = home_ / "sa.json";
  writeFile(key, "not json");
  writeConfig(R"(, "google": {"serviceAccountJson": ")" + key.string() + R"("})");
  boot();
  const JSONValue::Array failed =
      jobEvents(text(call("portfolio_snapshot_refresh", JSONValue::object({{"kind", "crashes"}}))["jobId"]));
  ASSERT_EQ(failed.size(), 2u) << JSONValue(failed).encoded();
  EXPECT_EQ(*failed[1]["type"], JSONValue("error"));
  EXPECT_EQ(text(failed[1]["message"]).rfind("crash aggregator: service account unavailable", 0), 0u)
      << text(failed[1]["message"]);
}

}  // namespace
}  // namespace tw::testing
