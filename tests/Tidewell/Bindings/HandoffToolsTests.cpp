// The hand-off tools through the registry the container fills, over a Flutter project in a fresh
// portfolio, and handoff_status through the real socket with the `tw` helper.
#include <gtest/gtest.h>

#include "BindingsFixture.hpp"
#include "TWExecution/BoundedProcess.hpp"

namespace tw::testing {
namespace {

class HandoffToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    addApp({"tides", "com.example.tides", std::nullopt, std::nullopt});
    writeConfig();
  }
  fs::path project() const { return portfolio_ / "tides"; }
};

TEST_F(HandoffToolsTest, StatusWaitAndClearFollowTheMarkerFiles) {
  boot();
  const JSONValue reply = JSONValue::object({{"appId", "tides"}, {"feature", "cs_review_reply"}});
  EXPECT_EQ(text(call("handoff_status", reply)["status"]), "missing");

  writeFile(project() / ".tovrik/cs/review-reply/input.txt", "Love it");
  const JSONValue pending = call("handoff_status", reply);
  EXPECT_EQ(text(pending["status"]), "pending");
  EXPECT_EQ(text((*pending["session"])["agent"]), "claude");
  EXPECT_NE(text(pending["hint"]).find("not running"), std::string::npos);

  // A wait of no time reads once and reports the session that should be running it.
  JSONValue waitArgs = reply;
  waitArgs.set("timeoutSec", -5);
  const JSONValue waited = call("handoff_wait", waitArgs);
  EXPECT_EQ(text(waited["status"]), "pending");
  EXPECT_NE(waited["hint"], nullptr);
  waitArgs.set("timeoutSec", 25);

  writeFile(project() / ".tovrik/cs/review-reply/latest.md", "Thank you!");
  writeFile(project() / ".tovrik/cs/review-reply/latest.done", R"({"skill": "kel-cs", "writtenAt": "2026-01-01T00:00:00Z"})");
  const JSONValue ready = call("handoff_wait", waitArgs);
  EXPECT_EQ(text(ready["status"]), "ready");
  EXPECT_EQ(ready["session"], nullptr);
  const JSONValue app = call("app_get", JSONValue::object({{"appId", "tides"}, {"include", JSONValue::array({"handoffs"})}}));
  EXPECT_EQ(text((*app["handoffs"])["cs_review_reply"]), "ready");
  EXPECT_EQ(text((*app["handoffs"])["privacy_policy_auto"]), "missing");

  EXPECT_EQ(text(call("handoff_clear", reply)["cleared"]), "review-reply");
  EXPECT_FALSE(fs::exists(project() / ".tovrik/cs/review-reply/latest.done"));
}

TEST_F(HandoffToolsTest, RefusesBadTargetsAndParameters) {
  boot();
  EXPECT_EQ(callError("handoff_status", JSONValue::object({{"feature", "title"}, {"appId", 42}})).message,
            "appId (or portfolio: true) is required");
  EXPECT_EQ(callError("handoff_status", JSONValue::object({{"appId", "tides"}})).message, "feature is required");
  const AgentError unknown = callError("handoff_clear", JSONValue::object({{"appId", "tides"}, {"feature", "titel"}}));
  EXPECT_EQ(unknown.code, AgentError::Code::notFound);

  // A locale that would leave the marker folder is refused as the agent's bad parameter.
  const AgentError escape = callError(
      "handoff_status", JSONValue::object({{"appId", "tides"}, {"feature", "metadata_writeback"},
                                           {"platform", "android"}, {"locale", "../../../etc"}}));
  EXPECT_EQ(escape.code, AgentError::Code::badInput);
  EXPECT_EQ(escape.detail.at("field"), JSONValue("params.locale"));

  // A top-level platform does not replace one given in params.
  writeFile(project() / ".tovrik/metadata-gen/ios/de-DE/all.done", R"({"skill": "kel"})");
  const JSONValue ios = call("handoff_status", JSONValue::object({{"appId", "tides"},
                                                                  {"feature", "metadata_writeback"},
                                                                  {"params", JSONValue::object({{"platform", "ios"}})},
                                                                  {"platform", "android"},
                                                                  {"locale", "de-DE"}}));
  EXPECT_EQ(text(ios["status"]), "ready");
}

// Codex runs unattended: injecting into it needs destructive actions allowed.
TEST_F(HandoffToolsTest, InjectingIntoCodexNeedsDestructiveActionsAllowed) {
  writeConfig(R"(, "agent": {"allowDestructive": false})");
  boot();
  const AgentError denied = callError("handoff_start", JSONValue::object({{"appId", "tides"}, {"feature", "gpt_image2"}}));
  EXPECT_EQ(denied.code, AgentError::Code::denied);
  EXPECT_EQ(denied.detail.at("reason"), JSONValue("destructive_disabled"));
}

class HandoffSocketTest : public HandoffToolsTest {};

TEST_F(HandoffSocketTest, TheHelperReadsAHandoffStatusThroughTheSocket) {
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");

  writeFile(project() / ".tovrik/cs/competitor/latest.md", "# Memo");
  writeFile(project() / ".tovrik/cs/competitor/latest.done", R"({"skill": "kel-competitor"})");

  const BoundedProcess::Result status = tw({"handoff", "status", "tides", "competitor_analysis"});
  ASSERT_EQ(status.exitCode, 0) << status.stdoutData << status.stderrData;
  const JSONValue answer = JSONValue::parse(status.stdoutData);
  EXPECT_EQ(text(answer["status"]), "ready");
  EXPECT_EQ(text((*answer["payload"])["markdown"]), "# Memo");
}

}  // namespace
}  // namespace tw::testing
