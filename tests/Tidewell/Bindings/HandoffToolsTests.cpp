// The hand-off tools through the registry the container fills, over a Flutter project in a fresh
// portfolio, and handoff_status through the real socket with the `tw` helper.
#include <gtest/gtest.h>

#include <chrono>

#include "BindingsFixture.hpp"
#include "TWDomain/Competitors/CompetitorsService.hpp"
#include "TWDomain/Reviews/CSBatchService.hpp"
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
  // A shipped skill in the resources folder the container reads.
  void shipSkill(const std::string& folder) {
    writeFile(home_ / "resources/TWSkills/skills" / folder / "SKILL.md", "---\nname: " + folder + "\n---\n");
  }
};

TEST_F(HandoffToolsTest, PromptGetListsFeaturesAndBuildsWithoutStaging) {
  shipSkill("kel-play-store-description");
  boot();
  const JSONValue listed = call("prompt_get", JSONValue::object({{"feature", "   "}}));
  std::map<std::string, JSONValue> byName;
  for (const JSONValue& entry : *listed["features"]->arrayValue()) byName[text(entry["name"])] = entry;
  EXPECT_EQ(byName.size(), 53u);
  EXPECT_EQ(*byName["title"]["skillAvailable"], JSONValue(true));
  EXPECT_EQ(*byName["title"]["skillCommand"], JSONValue("/kel-play-store-description"));
  EXPECT_EQ(*byName["ads"]["skillCommand"], JSONValue("(unavailable)"));  // not shipped in this resources folder
  EXPECT_EQ(*byName["metadata_writeback"]["skillAvailable"], JSONValue());
  EXPECT_EQ(*byName["metadata_writeback"]["skillCommand"], JSONValue());
  EXPECT_EQ(text((*byName["metadata_writeback"]["params"])["scope"]), "all (default) or one field name");

  // params' own locale wins over the top-level one; nothing is written into the project.
  const JSONValue title = call("prompt_get", JSONValue::object({{"feature", "title"},
                                                                {"appId", "tides"},
                                                                {"locale", "fr-FR"},
                                                                {"params", JSONValue::object({{"locale", "de-DE"}})}}));
  EXPECT_EQ(text(title["prompt"]),
            "/kel-play-store-description\n\nApp: tides  (package=com.example.tides)  locale=de-DE\nOutput ONLY the "
            "Play Store title (≤30 chars, no fences, no quotes).");
  EXPECT_EQ(*title["skillAvailable"], JSONValue(true));
  const JSONValue reply = call("prompt_get", JSONValue::object({{"feature", "cs_review_reply"},
                                                                {"appId", "tides"},
                                                                {"params", JSONValue::object({{"text", "hi"}})}}));
  EXPECT_EQ(text(reply["skillCommand"]), "(unavailable)");
  EXPECT_FALSE(fs::exists(project() / ".tovrik"));

  EXPECT_EQ(callError("prompt_get", JSONValue::object({{"feature", "Title"}})).code, AgentError::Code::notFound);
  EXPECT_EQ(callError("prompt_get", JSONValue::object({{"feature", "title"}})).message, "appId is required for title");
  const AgentError injected = callError(
      "prompt_get", JSONValue::object({{"feature", "title"}, {"appId", "tides"}, {"locale", "en\n/kel-codebase-audit"}}));
  EXPECT_EQ(injected.code, AgentError::Code::badInput);
  EXPECT_EQ(injected.detail.at("field"), JSONValue("params.locale"));
}

TEST_F(HandoffToolsTest, StoreArtPromptsTakeTheNewestFeatureTourAndCheckTheirTargets) {
  shipSkill("kel-app-store-assets");
  boot();
  writeFile(project() / "screenshots/feature-tour/2025-06-01T10:00:00Z/old.png", "x");
  writeFile(project() / "screenshots/feature-tour/2025-06-02T10:00:00Z/b.png", "x");
  writeFile(project() / "screenshots/feature-tour/2025-06-02T10:00:00Z/a.png", "x");
  const JSONValue tour = call("prompt_get", JSONValue::object({{"feature", "feature_tour_to_assets"}, {"appId", "tides"}}));
  const std::string prompt = text(tour["prompt"]);
  EXPECT_EQ(prompt.substr(prompt.find("\n--- INPUT SCREENSHOTS ---\n")),
            "\n--- INPUT SCREENSHOTS ---\nscreenshots/feature-tour/2025-06-02T10:00:00Z/a.png\n"
            "screenshots/feature-tour/2025-06-02T10:00:00Z/b.png\n");

  const AgentError escape = callError(
      "prompt_get",
      JSONValue::object({{"feature", "regen_assets"},
                         {"appId", "tides"},
                         {"params", JSONValue::object({{"target", JSONValue::object({{"slot", "phoneScreenshots"},
                                                                                      {"sourceDir", "../../.ssh"}})}})}}));
  EXPECT_EQ(escape.detail.at("field"), JSONValue("params.target.sourceDir"));
}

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

// The services that wait on a skill prompt get the shipped skill's, and say when it is not shipped.
TEST_F(HandoffToolsTest, BatchDraftingAndTheCompetitorMemoUseTheShippedSkills) {
  shipSkill("kel-competitor-analysis");
  boot();
  const auto memo = services_->competitorsService->memoPrompt("tides", project());
  EXPECT_TRUE(memo.skillAvailable);
  EXPECT_EQ(memo.prompt.rfind("/kel-competitor-analysis\n\nApp: tides  (package=com.example.tides)\nRead `", 0), 0u);

  const CSBatchService::PromptText batch = services_->csBatch->deps.buildPrompt("tides", project(), "com.example.tides");
  EXPECT_FALSE(batch.skillAvailable);
  const BatchDraftResult drafted = services_->csBatch->draftOne("tides");
  EXPECT_FALSE(drafted.ok);
  EXPECT_EQ(drafted.error, "/kel-app-store-review-reply is missing from the bundled skills \u2014 reinstall Tidewell");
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

// The whole hand-off: started through the helper, pasted into a fake agent session whose fake
// skill writes the Markdown and then the done marker, and waited for through the helper.
TEST_F(HandoffSocketTest, AHandoffStartedThroughTheHelperCompletesWhenItsDoneMarkerAppears) {
  shipSkill("kel-app-store-review-reply");
  const fs::path bin = home_ / "fakebin";
  writeFile(bin / "claude",
            "#!/bin/sh\n"
            "echo \"AGENT UP\"\n"
            "while read line; do\n"
            "  echo \"$line\" >> \"$HOME/agent-heard.txt\"\n"
            "  case \"$line\" in\n"
            "    *kel-app-store-review-reply) \"$HOME/fakebin/review-reply-skill\" > \"$HOME/skill.log\" 2>&1 & ;;\n"
            "  esac\n"
            "done\n");
  writeFile(bin / "review-reply-skill",
            "#!/bin/sh\n"
            "dir=.tovrik/cs/review-reply\n"
            "sleep 1\n"
            "printf 'Thanks! (re: %s)' \"$(cat $dir/input.txt)\" > $dir/latest.md.tmp && mv $dir/latest.md.tmp $dir/latest.md\n"
            "echo '{\"event\":\"drafted\"}' >> $dir/history.jsonl\n"
            "printf '{\"skill\":\"kel-app-store-review-reply\",\"writtenAt\":\"2026-12-17T10:00:00Z\"}' > "
            "$dir/latest.done.tmp && mv $dir/latest.done.tmp $dir/latest.done\n");
  fs::permissions(bin / "claude", fs::perms::owner_all);
  fs::permissions(bin / "review-reply-skill", fs::perms::owner_all);
  environment_.set("PATH", bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
  defaults_->set("agentSessions.engine", JSONValue("terminal"));
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");

  const BoundedProcess::Result start =
      tw({"handoff", "start", "tides", "cs_review_reply", "--params", R"({"text": "Love it", "rating": 5})"});
  ASSERT_EQ(start.exitCode, 0) << start.stdoutData << start.stderrData;
  const JSONValue started = JSONValue::parse(start.stdoutData);
  EXPECT_EQ(*started["injected"], JSONValue(true));
  EXPECT_EQ(text(started["markerKind"]), "review-reply");
  EXPECT_EQ(text(started["skillCommand"]), "/kel-app-store-review-reply");

  JSONValue answer;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const BoundedProcess::Result wait = tw({"handoff", "wait", "tides", "cs_review_reply", "--timeout-sec", "25"});
    ASSERT_EQ(wait.exitCode, 0) << wait.stdoutData << wait.stderrData;
    answer = JSONValue::parse(wait.stdoutData);
    if (text(answer["status"]) != "pending") break;
  }
  ASSERT_EQ(text(answer["status"]), "ready") << answer.encoded() << readFile(home_ / "agent-heard.txt").substr(0, 300) << "\nSKILL:" << readFile(home_ / "skill.log");
  EXPECT_EQ(text((*answer["payload"])["markdown"]), "Thanks! (re: Love it)");
  EXPECT_EQ(text((*answer["payload"])["skill"]), "kel-app-store-review-reply");
  // Claude Code reaches the shipped skill through the application's plug-in.
  EXPECT_NE(readFile(home_ / "agent-heard.txt").find("/tidewell:kel-app-store-review-reply\n"), std::string::npos);

  // A second start while the first is ready is not refused as pending.
  const BoundedProcess::Result again =
      tw({"handoff", "start", "tides", "cs_review_reply", "--inject", "false", "--params", R"({"text": "Again"})"});
  EXPECT_EQ(again.exitCode, 0) << again.stdoutData << again.stderrData;
  EXPECT_FALSE(fs::exists(project() / ".tovrik/cs/review-reply/latest.done"));
  services_->claudeRegistry->kill("tides");
}

}  // namespace
}  // namespace tw::testing
