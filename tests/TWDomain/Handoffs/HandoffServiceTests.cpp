#include <gtest/gtest.h>

#include <atomic>

#include "TWCore/ISODate.hpp"
#include "TWDomain/Gateway/AgentContext.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "TWDomain/Handoffs/MetadataGenMarkerStore.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "agent-protocol/AgentError.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/Thrown.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeText;
using Agent = HandoffService::Agent;
using Clock = HandoffService::Clock;

Clock::time_point fileTime(fs::file_time_type stamp) {
  return std::chrono::time_point_cast<Clock::duration>(std::chrono::file_clock::to_sys(stamp));
}

AgentError handoffErrorOf(const std::function<void()>& body) {
  return testsupport::thrown<AgentError>(body).value_or(AgentError(AgentError::Code::internalError, "none"));
}

// A service over fakes: prompts name a skill unless told otherwise, pastes are recorded, the
// clock is set by the test.
struct HandoffHarness {
  TempDir project;
  ProjectLanes lanes;
  Clock::time_point now = Clock::time_point(std::chrono::seconds(1'800'000'000));
  std::vector<HandoffService::Inject> pasted;
  std::vector<std::string> openSessions;
  Agent preferred = Agent::claude;
  bool installed = true;
  bool skillShipped = true;
  bool failPaste = false;
  int promptBuilds = 0;
  HandoffService service{makeDeps()};

  HandoffService::Deps makeDeps() {
    HandoffService::Deps deps;
    deps.buildPrompt = [this](const std::string& feature, const std::optional<AppSummary>&, const fs::path&,
                              const HandoffService::Params&) {
      ++promptBuilds;
      return HandoffService::Prompt{"/" + feature + " go", skillShipped, "/kel-" + feature, {"next one", "last one"}};
    };
    deps.stageInputs = [](const std::string& feature, const std::optional<AppSummary>&, const fs::path& root,
                          const HandoffService::Params&) {
      if (feature == "cs_review_reply") writeText(root / ".tovrik/cs/review-reply/input.txt", "great app");
      return JSONValue(JSONValue::Object{{"feature", JSONValue(feature)}});
    };
    deps.lanes = &lanes;
    deps.inject = [this](const HandoffService::Inject& message) {
      if (failPaste) throw AgentError(AgentError::Code::upstreamFailed, "paste failed");
      pasted.push_back(message);
      return HandoffService::InjectResult{{"old-app"}};
    };
    deps.sessions = [this](Agent) { return openSessions; };
    deps.portfolioRoot = [] { return std::optional<fs::path>("/portfolio"); };
    deps.agentInstalled = [this](Agent) { return installed; };
    deps.preferredAgent = [this] { return preferred; };
    deps.now = [this] { return now; };
    deps.pause = [](std::chrono::milliseconds) {};
    return deps;
  }

  AppSummary app() const {
    AppSummary summary;
    summary.id = "alpha";
    summary.path = project.path.string();
    summary.androidApplicationId = "com.example.alpha";
    return summary;
  }

  HandoffService::Started start(HandoffService::Request request, bool withApp = true,
                                const AgentContext& caller = AgentContext::gui()) {
    return service.start(request, withApp ? std::optional(app()) : std::nullopt, project.path, caller);
  }
};

HandoffService::Request handoffRequest(std::string feature, HandoffService::Params params = {}) {
  HandoffService::Request request;
  request.feature = std::move(feature);
  request.params = std::move(params);
  return request;
}

TEST(HandoffServiceFeatures, ClassifiesSessionsAgentsAndMarkers) {
  for (const char* key : {"plan_this_week", "weekly_digest", "browser_play_api_access", "browser_asc_api_key"})
    EXPECT_TRUE(HandoffService::usesPortfolioSession(key)) << key;
  for (const char* key : {"browser_play_create_app", "browser_play_release", "browser_asc_create_app", "title"})
    EXPECT_FALSE(HandoffService::usesPortfolioSession(key)) << key;
  EXPECT_EQ(HandoffService::effectiveAgent("gpt_image2", Agent::claude), Agent::codex);
  EXPECT_EQ(HandoffService::effectiveAgent("title", Agent::claude), Agent::claude);

  EXPECT_EQ(HandoffService::paramHints().size(), 18u);
  EXPECT_TRUE(HandoffService::paramHints().at("browser_asc_api_key").empty());
  EXPECT_FALSE(HandoffService::paramHints().contains("title"));

  const HandoffService::Params ios{{"platform", JSONValue("ios")}, {"locale", JSONValue("ko-KR")}};
  const std::vector<std::pair<std::pair<std::string, HandoffService::Params>, std::optional<std::string>>> kinds{
      {{"cs_review_reply", {}}, "review-reply"},
      {{"cs_feature_request_reply", {}}, "feature-reply"},
      {{"cs_crash_fix", {}}, "crash-fix"},
      {{"competitor_analysis", {}}, "competitor"},
      {{"cs_review_inbox", {}}, "review-inbox"},
      {{"privacy_policy_auto", {}}, "privacy"},
      {{"privacy_policy", {}}, std::nullopt},
      {{"metadata_writeback", {}}, "metadata-gen:?:?:all"},
      {{"metadata_writeback", {{"platform", JSONValue(3)}}}, "metadata-gen:?:?:all"},
      {{"metadata_writeback", ios}, "metadata-gen:ios:" + LocaleMap::ascLocale("ko-KR") + ":all"},
      {{"regen_assets", {}}, std::nullopt},
  };
  for (const auto& [input, expected] : kinds)
    EXPECT_EQ(HandoffService::markerKind(input.first, input.second), expected) << input.first;
}

TEST(HandoffServiceRecords, WriteTheirJSONForms) {
  HandoffService::Started started{"title", Agent::codex, "alpha", {"text", true, std::nullopt, {"a", "b", "c"}},
                                  false, std::nullopt, JSONValue(7), {}};
  const JSONValue json = started.json();
  EXPECT_EQ(json.objectValue()->size(), 11u);
  EXPECT_EQ(*json["followUps"], JSONValue(3));
  EXPECT_EQ(*json["skillCommand"], JSONValue());
  EXPECT_EQ(*json["agent"], JSONValue("codex"));

  const Clock::time_point now = Clock::time_point(std::chrono::seconds(1'800'000'000));
  const auto statusJSON = [&](std::optional<std::string> startedAt) {
    return HandoffService::Status{"title", "pending", JSONValue(), std::move(startedAt)}.json(now);
  };
  EXPECT_EQ(*statusJSON(ISODate::plain(now - std::chrono::seconds(90)))["ageSec"], JSONValue(90));
  EXPECT_EQ(statusJSON("yesterday")["ageSec"], nullptr);
  EXPECT_NE(statusJSON("yesterday")["startedAt"], nullptr);
  EXPECT_EQ(statusJSON(std::nullopt)["startedAt"], nullptr);
}

TEST(HandoffServiceRegistry, KeysByStandardPathAndAgesOutAfterTheWindow) {
  HandoffService::StartRegistry registry;
  const Clock::time_point then = Clock::time_point(std::chrono::seconds(1'000'000));
  registry.record("/work/app/./", "review-reply", "cli", Agent::claude, then);
  EXPECT_EQ(registry.lookup("/work/app", "review-reply")->startedBy, "cli");
  EXPECT_TRUE(registry.recentStart("/work/app", "review-reply", then + std::chrono::seconds(899)));
  EXPECT_FALSE(registry.recentStart("/work/app", "review-reply", then + std::chrono::seconds(900)));
  EXPECT_TRUE(registry.lookup("/work/app", "review-reply"));
  registry.forget("/work/app", std::nullopt);
  EXPECT_EQ(registry.lookup("/work/app", std::nullopt), std::nullopt);
  registry.forget("/work/app", "review-reply");
  EXPECT_EQ(registry.lookup("/work/app", "review-reply"), std::nullopt);
}

TEST(HandoffServiceStatus, FollowsAReplyFromStagedToStaleToReadyAndClear) {
  HandoffHarness h;
  EXPECT_EQ(h.service.status("cs_review_reply", h.project.path, {}).status, "missing");
  const fs::path folder = h.project.path / ".tovrik/cs/review-reply";
  writeText(folder / "input.txt", "old");
  writeText(folder / "input.json", "{}");
  const auto stamp = fs::file_time_type::clock::now();
  fs::last_write_time(folder / "input.txt", stamp - std::chrono::hours(2));
  fs::last_write_time(folder / "input.json", stamp);
  h.now = fileTime(stamp) + std::chrono::seconds(899);
  EXPECT_EQ(h.service.status("cs_review_reply", h.project.path, {}).status, "pending");
  EXPECT_TRUE(h.service.isRecentlyPending("cs_review_reply", h.project.path, {}));
  h.now += std::chrono::seconds(1);
  EXPECT_EQ(h.service.status("cs_review_reply", h.project.path, {}).status, "stale");
  EXPECT_FALSE(h.service.isRecentlyPending("cs_review_reply", h.project.path, {}));

  writeText(folder / "latest.md", "Thanks!");
  writeText(folder / "latest.done", R"({"writtenAt": "2026-01-01T00:00:00Z", "skill": "kel", "bytes": 7})");
  const auto ready = h.service.status("cs_review_reply", h.project.path, {});
  EXPECT_EQ(ready.status, "ready");
  EXPECT_EQ(*ready.payload["markdown"], JSONValue("Thanks!"));
  EXPECT_EQ(ready.startedAt, "2026-01-01T00:00:00Z");

  writeText(folder / "history.jsonl", "{}\n");
  EXPECT_EQ(h.service.clear("cs_review_reply", h.project.path, {}), JSONValue(JSONValue::Object{{"cleared", "review-reply"}}));
  EXPECT_EQ(h.service.status("cs_review_reply", h.project.path, {}).status, "missing");
  EXPECT_TRUE(fs::exists(folder / "history.jsonl"));
}

TEST(HandoffServiceStatus, ReadsTheInboxPrivacyAndWriteBackMarkers) {
  HandoffHarness h;
  writeText(h.project.path / ".tovrik/cs/review-inbox/inbox.json",
            R"({"platform": "ios", "reviews": [{"variations": ["a"]}, {"variations": []}, {}]})");
  auto inbox = h.service.status("cs_review_inbox", h.project.path, {});
  EXPECT_EQ(inbox.status, "staged");
  EXPECT_EQ(inbox.payload, JSONValue(JSONValue::Object{{"platform", "ios"}, {"reviews", 3}, {"drafted", 1}}));
  writeText(h.project.path / ".tovrik/cs/review-inbox/latest.done", "{}");
  inbox = h.service.status("cs_review_inbox", h.project.path, {});
  EXPECT_EQ(inbox.status, "ready");
  EXPECT_EQ(inbox.startedAt, std::nullopt);

  h.service.starts().record(h.project.path, "privacy", "cli", Agent::claude, h.now - std::chrono::seconds(60));
  EXPECT_EQ(h.service.status("privacy_policy_auto", h.project.path, {}).status, "pending");
  EXPECT_EQ(h.service.status("privacy_policy", h.project.path, {}).status, "missing");

  const HandoffService::Params target{{"platform", JSONValue("android")}, {"locale", JSONValue("de-DE")}};
  EXPECT_EQ(h.service.status("metadata_writeback", h.project.path, target).status, "missing");
  writeText(h.project.path / ".tovrik/metadata-gen/android/de-DE/all.done", R"({"skill": "kel", "fields": ["title"]})");
  const auto written = h.service.status("metadata_writeback", h.project.path, target);
  EXPECT_EQ(written.status, "ready");
  EXPECT_EQ(*written.payload["fields"], JSONValue(JSONValue::Array{"title"}));
  EXPECT_EQ(h.service.clear("metadata_writeback", h.project.path, target),
            JSONValue(JSONValue::Object{{"cleared", "metadata-gen"}}));
  EXPECT_EQ(h.service.status("metadata_writeback", h.project.path, target).status, "missing");
}

TEST(HandoffServiceStatus, RefusesBadParametersAndUnknownFeatures) {
  HandoffHarness h;
  const HandoffService::Params noLocale{{"platform", JSONValue("ios")}};
  EXPECT_EQ(handoffErrorOf([&] { h.service.status("metadata_writeback", h.project.path, noLocale); }).message,
            "metadata_writeback status needs platform and locale (and optional scope)");
  EXPECT_EQ(handoffErrorOf([&] { h.service.clear("metadata_writeback", h.project.path, noLocale); }).message,
            "metadata_writeback needs platform and locale");
  const HandoffService::Params badLocale{{"platform", JSONValue("android")}, {"locale", JSONValue("../../etc")}};
  EXPECT_THROW(h.service.status("metadata_writeback", h.project.path, badLocale), MetadataGenMarkerError);

  const AgentError unknown = handoffErrorOf([&] { h.service.status("cs_review_replyy", h.project.path, {}); });
  EXPECT_EQ(unknown.code, AgentError::Code::notFound);
  EXPECT_NE(JSONValue(unknown.detail).encoded().find("cs_review_reply"), std::string::npos);

  const auto regen = h.service.status("regen_assets", h.project.path, {});
  EXPECT_EQ(regen.status, "missing");
  EXPECT_NE(regen.payload["note"], nullptr);
  EXPECT_EQ(h.service.clear("regen_assets", h.project.path, {}),
            JSONValue(JSONValue::Object{{"cleared", JSONValue()}, {"note", "this feature has no marker"}}));
}

TEST(HandoffServiceStart, PastesThePromptAndItsFollowUpsAndRecordsTheStart) {
  HandoffHarness h;
  const auto started = h.start(handoffRequest("cs_review_reply"));
  EXPECT_TRUE(started.injected);
  EXPECT_EQ(started.appId, "alpha");
  EXPECT_EQ(started.markerKind, "review-reply");
  EXPECT_EQ(started.evicted, std::vector<std::string>{"old-app"});
  EXPECT_EQ(h.promptBuilds, 2);
  ASSERT_EQ(h.pasted.size(), 3u);
  EXPECT_EQ(h.pasted[0].text, "/cs_review_reply go");
  EXPECT_EQ(h.pasted[0].pkg, "com.example.alpha");
  EXPECT_EQ(h.pasted[0].cwd, h.project.path);
  EXPECT_EQ(h.pasted[2].text, "last one");
  EXPECT_EQ(h.service.recentStart("cs_review_reply", {}, h.project.path)->startedBy, "gui");

  // The staged input is pending: a second start is refused, restart goes on, and after the
  // window it goes on by itself.
  h.now = fileTime(fs::last_write_time(h.project.path / ".tovrik/cs/review-reply/input.txt"));
  const AgentError pending = handoffErrorOf([&] { h.start(handoffRequest("cs_review_reply")); });
  EXPECT_EQ(pending.code, AgentError::Code::conflict);
  EXPECT_EQ(*JSONValue(pending.detail)["reason"], JSONValue("handoff_pending"));
  EXPECT_EQ(*JSONValue(pending.detail)["startedBy"], JSONValue("gui"));
  auto restart = handoffRequest("cs_review_reply");
  restart.restart = true;
  EXPECT_NO_THROW(h.start(restart));
  h.now += std::chrono::seconds(1000);
  EXPECT_NO_THROW(h.start(handoffRequest("cs_review_reply")));
}

TEST(HandoffServiceStart, PortfolioFeaturesUseThePortfolioSession) {
  HandoffHarness h;
  const auto started = h.start(handoffRequest("weekly_digest"), false);
  EXPECT_EQ(started.appId, "__portfolio__");
  EXPECT_EQ(h.promptBuilds, 1);
  ASSERT_FALSE(h.pasted.empty());
  EXPECT_EQ(h.pasted[0].displayName, "portfolio");
  EXPECT_EQ(h.pasted[0].cwd, "/portfolio");
  EXPECT_TRUE(h.pasted[0].isPortfolio);
  EXPECT_EQ(h.pasted[1].displayName, "__portfolio__");
}

TEST(HandoffServiceStart, RefusesInTheDocumentedOrder) {
  HandoffHarness h;
  auto claudeImage = handoffRequest("gpt_image2");
  claudeImage.agent = Agent::claude;
  EXPECT_EQ(handoffErrorOf([&] { h.start(claudeImage, false); }).detail.at("field"), JSONValue("agent"));
  h.preferred = Agent::claude;
  auto image = handoffRequest("gpt_image2");
  image.inject = false;
  EXPECT_EQ(h.start(image).agent, Agent::codex);

  auto noApp = handoffRequest("title");
  noApp.inject = false;
  EXPECT_EQ(handoffErrorOf([&] { h.start(noApp, false); }).message, "appId is required for title");
  EXPECT_EQ(handoffErrorOf([&] { h.start(handoffRequest("no_such_feature")); }).code, AgentError::Code::notFound);

  AgentContext embedded;
  embedded.origin = "agent:claude-code";
  embedded.session = AgentHello::Session{"claude", "alpha"};
  EXPECT_EQ(handoffErrorOf([&] { h.start(handoffRequest("title"), true, embedded); }).code,
            AgentError::Code::selfReference);

  h.installed = false;
  EXPECT_EQ(handoffErrorOf([&] { h.start(handoffRequest("title")); }).code, AgentError::Code::toolMissing);
  h.installed = true;

  h.openSessions = {"a", "b", "c", "d", "e", "f", "g", "h"};
  const AgentError capped = handoffErrorOf([&] { h.start(handoffRequest("title")); });
  EXPECT_EQ(capped.message, "8 claude sessions are open; pass evict: true to evict the idlest");
  auto evict = handoffRequest("title");
  evict.evict = true;
  EXPECT_NO_THROW(h.start(evict));
  h.openSessions.back() = "alpha";
  EXPECT_NO_THROW(h.start(handoffRequest("title")));

  h.skillShipped = false;
  const AgentError missing = handoffErrorOf([&] { h.start(handoffRequest("cs_feature_request_reply")); });
  EXPECT_EQ(missing.message, "/kel-cs_feature_request_reply is missing from the bundled skills — reinstall Tidewell");
  EXPECT_FALSE(fs::exists(h.project.path / ".tovrik"));
}

TEST(HandoffServiceStart, AFailedPasteUnstagesAndRecordsNothing) {
  HandoffHarness h;
  h.failPaste = true;
  EXPECT_EQ(handoffErrorOf([&] { h.start(handoffRequest("cs_review_reply")); }).message, "paste failed");
  EXPECT_FALSE(fs::exists(h.project.path / ".tovrik/cs/review-reply/input.txt"));
  EXPECT_EQ(h.service.recentStart("cs_review_reply", {}, h.project.path), std::nullopt);
  h.failPaste = false;
  auto quiet = handoffRequest("cs_review_reply");
  quiet.inject = false;
  const auto started = h.start(quiet);
  EXPECT_FALSE(started.injected);
  EXPECT_TRUE(started.evicted.empty());
  EXPECT_TRUE(h.pasted.empty());
  EXPECT_TRUE(h.service.recentStart("cs_review_reply", {}, h.project.path));
}

}  // namespace
}  // namespace tw
