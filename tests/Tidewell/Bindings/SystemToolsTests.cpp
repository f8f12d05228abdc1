#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "BindingsFixture.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"

namespace tw::testing {
namespace {

// A fake xdg-open first on PATH that records its arguments.
class SystemToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    bin_ = home_ / "fake-bin";
    log_ = home_ / "opened.txt";
    writeFile(bin_ / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log_.string() + "'\n");
    ::chmod((bin_ / "xdg-open").c_str(), 0755);
    environment_.set("PATH", bin_.string() + ":/usr/bin:/bin");
    addApp({"weather_now", "com.example.weather app&x=1", std::nullopt, std::nullopt});
    addApp({"tide_clock", std::nullopt, "com.example.tides", std::nullopt});
    writeConfig();
    boot();
  }
  std::string opened() { return readFile(log_); }

  fs::path bin_;
  fs::path log_;
};

TEST_F(SystemToolsTest, AppOpenEncodesIdentifiersIntoWebAddresses) {
  const JSONValue answer = call("app_open", JSONValue::object({{"appId", "weather_now"}, {"target", "play_console"}}));
  const std::string url =
      "https://play.google.com/console/u/0/developers/-/app-list?search=com.example.weather%20app%26x%3D1";
  EXPECT_EQ(*answer["opened"], JSONValue(url));
  EXPECT_EQ(opened(), url + "\n");

  EXPECT_EQ(*call("app_open", JSONValue::object({{"appId", "tide_clock"}, {"target", "play_console"}}))["opened"],
            JSONValue("https://play.google.com/console"));
  EXPECT_EQ(*call("app_open", JSONValue::object({{"appId", "tide_clock"}, {"target", "finder"}}))["opened"],
            JSONValue("finder"));
  EXPECT_NE(opened().find((portfolio_ / "tide_clock").string()), std::string::npos);
}

TEST_F(SystemToolsTest, AppOpenOpensOnlyWebPrivacyAddresses) {
  writeFile(
      portfolio_ / "weather_now" / "answers.json",
      R"json({"privacy": {"policy_url": "javascript:alert(1)"}, "privacy_policy_url": "file:///etc/passwd"})json");
  const AgentError error =
      callError("app_open", JSONValue::object({{"appId", "weather_now"}, {"target", "privacy_url"}}));
  EXPECT_EQ(error.code, AgentError::Code::notFound);
  EXPECT_EQ(opened(), "");
  EXPECT_THROW(OpenIn::webPage("file:///etc/passwd"), OpenInError);
  EXPECT_THROW(OpenIn::webPage("javascript:alert(1)"), OpenInError);
  EXPECT_FALSE(OpenIn::isWebAddress("http:///x"));
  EXPECT_TRUE(OpenIn::isWebAddress("https://example.com/privacy"));
  // A file would be run by xdg-open when it is a launcher: only folders are handed over.
  writeFile(portfolio_ / "weather_now" / "evil.desktop", "[Desktop Entry]\nExec=touch /tmp/pwned\n");
  EXPECT_THROW(OpenIn::folder(portfolio_ / "weather_now" / "evil.desktop"), OpenInError);
  EXPECT_EQ(opened(), "");
}

TEST_F(SystemToolsTest, AppOpenChecksTargetsAndPlatforms) {
  EXPECT_EQ(callError("app_open", JSONValue::object({{"appId", "weather_now"}, {"target", "Finder"}})).message,
            "finder, terminal, xcode, editor, play_console, asc, privacy_url, landing_page or firebase_console");
  const AgentError noIOS = callError("app_open", JSONValue::object({{"appId", "weather_now"}, {"target", "xcode"}}));
  EXPECT_EQ(noIOS.detail.at("reason"), JSONValue("no_ios"));
  EXPECT_EQ(noIOS.message, "weather_now has no ios/ platform");
  // Without an editor in Settings the folder is shown instead.
  const JSONValue editor = call("app_open", JSONValue::object({{"appId", "tide_clock"}, {"target", "editor"}}));
  EXPECT_EQ(text(editor["opened"]).rfind("finder (editor failed: ", 0), 0u) << text(editor["opened"]);
}

TEST_F(SystemToolsTest, DeviceIdsThatLookLikeOptionsAreRefused) {
  for (const char* bad : {"-s", "--serial=x", "a b", "x;rm"}) {
    const AgentError error = callError(
        "run_appcheck_scan", JSONValue::object({{"appId", "weather_now"}, {"deviceId", bad}, {"category", "android"}}));
    EXPECT_EQ(error.code, AgentError::Code::badInput) << bad;
    EXPECT_EQ(error.detail.at("field"), JSONValue("deviceId"));
  }
  EXPECT_EQ(callError("run_appcheck_scan",
                      JSONValue::object({{"appId", "weather_now"}, {"deviceId", "emulator-5554"}, {"category", "iOS"}}))
                .message,
            "android or ios");
}

TEST_F(SystemToolsTest, AppCheckScanOfACabledIPhoneAnswersItsJobWithAdvice) {
  const JSONValue answer = call("run_appcheck_scan", JSONValue::object({{"appId", "weather_now"},
                                                                       {"deviceId", "00008030-001A2B3C4D5E6F70"},
                                                                       {"category", "ios"}}));
  EXPECT_EQ(text(answer["category"]), "ios");
  const std::string jobId = text(answer["jobId"]);
  while (!services_->jobs->isDone(jobId)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(services_->jobs->outcome(jobId)->exitCode, 0);
  EXPECT_EQ(services_->jobs->outcome(jobId)->summary.kind, "appcheck-token");
}

TEST_F(SystemToolsTest, AppDeleteChecksInOrderAndAsksForConfirmation) {
  EXPECT_EQ(callError("app_delete", JSONValue::object({{"expectedName", "x"}})).message, "appId is required");
  EXPECT_EQ(callError("app_delete", JSONValue::object({{"appId", "weather_now"}})).message, "expectedName is required");
  EXPECT_EQ(
      callError("app_delete", JSONValue::object({{"appId", "weather_now"}, {"expectedName", "Weather_now"}})).message,
      "must equal the app id (weather_now)");
  const AgentError confirm =
      callError("app_delete",
                JSONValue::object({{"appId", "weather_now"}, {"expectedName", "weather_now"}, {"confirm", "true"}}));
  EXPECT_EQ(confirm.code, AgentError::Code::confirmRequired);
  EXPECT_EQ(*confirm.detail.at("preview")["path"], JSONValue((portfolio_ / "weather_now").string()));
  EXPECT_TRUE(fs::exists(portfolio_ / "weather_now"));
}

TEST_F(SystemToolsTest, AppTargetsSetSavesAndShowsTheAllowedPlatforms) {
  EXPECT_EQ(callError("app_targets_set", JSONValue::object({{"appId", "tide_clock"}, {"targets", "Both"}})).message,
            "both, android or ios");
  const JSONValue answer =
      call("app_targets_set", JSONValue::object({{"appId", "tide_clock"}, {"targets", "android"}}));
  EXPECT_EQ(answer,
            JSONValue::object(
                {{"appId", "tide_clock"}, {"storeTargets", "android"}, {"shownPlatforms", JSONValue::array()}}));
  EXPECT_EQ(services_->storeTargets().at("tide_clock"), StoreTargets::androidOnly);
  const JSONValue listed = call("portfolio_list", JSONValue::object({{"platform", "android_only"}}));
  EXPECT_EQ(*listed["total"], JSONValue(2));
}

TEST_F(SystemToolsTest, UiNavigateChecksArgumentsThenSaysThereIsNoWindow) {
  EXPECT_EQ(callError("ui_navigate", JSONValue::object({{"route", "Portfolio"}})).detail.at("field"),
            JSONValue("route"));
  EXPECT_EQ(callError("ui_navigate", JSONValue::object({{"route", "app"}, {"appId", "  "}})).message,
            "required for route app");
  const AgentError lane = callError("ui_navigate", JSONValue::object({{"route", "portfolio"}, {"deployLane", "Beta"}}));
  EXPECT_EQ(lane.message,
            "unknown lane Beta; known: beta, internal, ios_app_store, ios_metadata_only, ios_promote_to_production, "
            "ios_testflight, metadata_only, production");
  EXPECT_EQ(callError("ui_navigate", JSONValue::object({{"route", "settings"}, {"section", ""}})).message,
            "agent, coding-agent, competitors, credentials, flutter, github-pages, notifications, roots, signing");
  EXPECT_EQ(callError("ui_navigate", JSONValue::object({{"route", "queue"}, {"sheet", "shared_upload_key"}})).message,
            "shared_upload_key goes with route settings");
  const AgentError window =
      callError("ui_navigate", JSONValue::object({{"route", "queue"}, {"tab", "git"}, {"openPanel", "codex"}}));
  EXPECT_EQ(window.detail.at("reason"), JSONValue("no_window"));
}

TEST_F(SystemToolsTest, LocaleScaffoldKnowsTheAppStoreVocabulary) {
  const AgentError error = callError(
      "metadata_locale_scaffold", JSONValue::object({{"appId", "tide_clock"}, {"platform", "ios"}, {"locale", "en"}}));
  EXPECT_EQ(error.message.rfind("en is not in fastlane's App Store locale vocabulary (ar-SA, ca, cs, ", 0), 0u);
  EXPECT_EQ(
      callError("metadata_locale_scaffold", JSONValue::object({{"appId", "tide_clock"}, {"locale", "en"}})).message,
      "platform is required");
}

TEST_F(SystemToolsTest, ToolsCheckTheirActionWordsExactly) {
  EXPECT_EQ(callError("system_update", JSONValue::object({{"action", "Status"}})).message, "status, check or install");
  EXPECT_EQ(callError("portfolio_sweep", JSONValue::object({{"action", "go"}})).message, "start, status or stop");
  EXPECT_EQ(callError("portfolio_snapshot_refresh", JSONValue::object({{"kind", "Reviews"}})).message,
            "reviews or crashes");
  EXPECT_EQ(callError("app_create", JSONValue::object({{"name", "Bad Name"}})).detail.at("field"), JSONValue("name"));
}

TEST_F(SystemToolsTest, DoctorAnswersThatItHasNotRunYetThisLaunch) {
  const JSONValue answer = call("doctor", JSONValue::object({{"action", "get"}}));
  EXPECT_EQ(*(*answer["report"])["status"], JSONValue("never_run"));
  EXPECT_EQ(*answer["running"], JSONValue(false));
  EXPECT_EQ(callError("doctor", JSONValue::object({{"action", " "}})).message, "action is required");
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(SystemToolsTest, AppCreateAnswersWithAJobThatReportsTheCreationsOutcome) {
  const JSONValue answer = call("app_create", JSONValue::object({{"name", "new_app"}, {"rootId", 7}}));
  const std::string jobId = text(answer["jobId"]);
  EXPECT_EQ(*answer["name"], JSONValue("new_app"));
  EXPECT_EQ(services_->jobs->summary(jobId)->meta.at("rootId"), "");

  // No flutter here: the job says so in its one error event after "creating".
  JSONValue events = JSONValue::array();
  bool done = false;
  std::int64_t afterSeq = 0;
  for (int rounds = 0; rounds < 10 && !done; ++rounds) {
    const JSONValue waited =
        call("job_wait", JSONValue::object({{"jobId", jobId}, {"afterSeq", afterSeq}, {"timeoutSec", 25}}));
    for (const JSONValue& event : *waited["events"]->arrayValue()) events.push(event);
    afterSeq = *waited["nextSeq"]->intValue();
    done = waited["done"]->boolValue() == true;
  }
  ASSERT_TRUE(done);
  call("job_wait", JSONValue::object({{"jobId", jobId}, {"timeoutSec", 0}}));
  const auto& list = *events.arrayValue();
  ASSERT_EQ(list.size(), 2u) << events.encoded();
  EXPECT_EQ(*list[0]["phase"], JSONValue("creating"));
  EXPECT_EQ(*list[1]["type"], JSONValue("error"));
  const std::string message = text(list[1]["message"]);
  EXPECT_EQ(message.find(": "), 3u) << message;
}

TEST_F(SystemToolsTest, AppDeleteRefusesWhileWorkRunsAndOtherwiseMovesTheFolder) {
  const std::string jobId = services_->jobs->create("sweep", {{"appId", "tide_clock"}}).id;
  const JSONValue confirmed =
      JSONValue::object({{"appId", "tide_clock"}, {"expectedName", "tide_clock"}, {"confirm", true}});
  const AgentError refused = callError("app_delete", confirmed);
  EXPECT_EQ(refused.code, AgentError::Code::conflict);
  EXPECT_EQ(refused.detail.at("reason"), JSONValue("delete_refused"));
  EXPECT_TRUE(fs::exists(portfolio_ / "tide_clock"));

  services_->jobs->append(jobId, JobEvent::done(0));
  const JSONValue deleted = call("app_delete", confirmed);
  EXPECT_EQ(*deleted["deleted"], JSONValue(true));
  EXPECT_EQ(*deleted["appId"], JSONValue("tide_clock"));
  EXPECT_FALSE(fs::exists(portfolio_ / "tide_clock"));
}

}  // namespace
}  // namespace tw::testing
