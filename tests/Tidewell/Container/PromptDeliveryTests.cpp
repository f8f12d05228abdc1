#include "Tidewell/Container/PromptDelivery.hpp"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "TWCore/TWError.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {
namespace {

using pending::AgentEngine;
using pending::AgentKind;

// A registry in memory: sessions by app id, with what was typed and sent.
struct FakeRegistry {
  AgentEngine engine = AgentEngine::terminal;
  std::set<std::string> sessions;
  std::set<std::string> dropOnStart;  // sessions that make room for the new one
  std::optional<AgentSessionError> startError;
  bool live = true;
  std::vector<std::string> typed, written, sent;
  std::optional<double> lastSettle;

  pending::AgentSessionStatus statusOf(const std::string& appID) const {
    pending::AgentSessionStatus status;
    status.appID = appID;
    status.running = true;
    status.idleSeconds = 0;
    status.engine = engine;
    return status;
  }

  PromptDelivery::Sessions port() {
    PromptDelivery::Sessions port;
    port.statuses = [this] {
      std::vector<pending::AgentSessionStatus> all;
      for (const auto& id : sessions) all.push_back(statusOf(id));
      return all;
    };
    port.ensureSession = [this](const std::string& appID, const std::filesystem::path&, const std::optional<std::string>&) {
      if (startError) throw *startError;
      for (const auto& id : dropOnStart) sessions.erase(id);
      sessions.insert(appID);
      return statusOf(appID);
    };
    port.inject = [this](const std::string&, const std::string& bytes, std::optional<double> settle) -> std::int64_t {
      typed.push_back(bytes);
      lastSettle = settle;
      return live ? static_cast<std::int64_t>(bytes.size()) : 0;
    };
    port.write = [this](const std::string&, const std::string& bytes) -> std::int64_t {
      written.push_back(bytes);
      return live ? static_cast<std::int64_t>(bytes.size()) : 0;
    };
    port.sendUserMessage = [this](const std::string&, const std::string& text, const std::vector<std::string>&) {
      sent.push_back(text);
      return live;
    };
    return port;
  }
};

struct FakePanels {
  std::map<std::string, std::string> open;
  std::map<std::string, std::string> saved;
  int opens = 0;
  PromptDelivery::Panels port() {
    PromptDelivery::Panels port;
    port.draft = [this](const std::string& key) -> std::optional<std::string> {
      auto it = open.find(key);
      if (it == open.end()) return std::nullopt;
      return it->second;
    };
    port.setDraft = [this](const std::string& key, const std::string& text) { open[key] = text; };
    port.openSession = [this](const PromptDelivery::Inject& request) {
      ++opens;
      const std::string key = PromptDelivery::panelKey(request.kind, request.appID);
      if (!open.contains(key)) open[key] = saved[key];
    };
    port.savedDraft = [this](const std::string& key) { return saved[key]; };
    port.setSavedDraft = [this](const std::string& key, const std::string& text) { saved[key] = text; };
    return port;
  }
};

class PromptDeliveryTest : public ::testing::Test {
 protected:
  PromptDelivery delivery() { return PromptDelivery(claude.port(), codex.port(), panels.port()); }
  PromptDelivery::Inject request(AgentKind kind, std::string text, bool submit) {
    PromptDelivery::Inject inject;
    inject.kind = kind;
    inject.appID = "weather_now";
    inject.cwd = "/srv/apps/weather_now";
    inject.text = std::move(text);
    inject.submit = submit;
    return inject;
  }
  FakeRegistry claude, codex;
  FakePanels panels;
};

TEST_F(PromptDeliveryTest, TerminalSessionsTypeThePromptAndReportEvictedSessions) {
  claude.sessions = {"b_app", "a_app", "c_app"};
  claude.dropOnStart = {"c_app", "a_app"};
  auto submitted = request(AgentKind::claude, "  /ship it \n", true);
  submitted.settle = 0.4;
  auto result = delivery().inject(submitted);
  EXPECT_EQ(claude.typed, std::vector<std::string>{"  /ship it \n"});  // unchanged, not trimmed
  EXPECT_EQ(claude.lastSettle, 0.4);
  EXPECT_EQ(result.evicted, (std::vector<std::string>{"a_app", "c_app"}));

  delivery().inject(request(AgentKind::claude, "draft", false));
  EXPECT_EQ(claude.written, std::vector<std::string>{"draft"});

  claude.live = false;
  try {
    delivery().inject(request(AgentKind::claude, "x", true));
    ADD_FAILURE();
  } catch (const AgentError& error) {
    EXPECT_EQ(error.code, AgentError::Code::upstreamFailed);
    EXPECT_EQ(error.message, "claude session failed: the prompt could not be pasted — no live claude session for weather_now");
  }
}

TEST_F(PromptDeliveryTest, SessionStartFailuresBecomeAgentErrors) {
  codex.startError = AgentSessionError(AgentSessionError::Case::binaryNotFound, "Install Codex first");
  try {
    delivery().inject(request(AgentKind::codex, "x", true));
    ADD_FAILURE();
  } catch (const AgentError& error) {
    EXPECT_EQ(error.code, AgentError::Code::toolMissing);
  }
  codex.startError = AgentSessionError(AgentSessionError::Case::spawnFailed, "fork failed");
  try {
    delivery().inject(request(AgentKind::codex, "x", true));
    ADD_FAILURE();
  } catch (const AgentError& error) {
    EXPECT_EQ(error.code, AgentError::Code::upstreamFailed);
    EXPECT_EQ(error.message, "codex session failed: fork failed");
  }
}

TEST_F(PromptDeliveryTest, StructuredSessionsSendTrimmedTextAndRefuseAnEmptyOne) {
  codex.engine = AgentEngine::structured;
  delivery().inject(request(AgentKind::codex, "  review this \n", true));
  EXPECT_EQ(codex.sent, std::vector<std::string>{"review this"});
  try {
    delivery().inject(request(AgentKind::codex, " \n\t ", true));
    ADD_FAILURE();
  } catch (const AgentError& error) {
    EXPECT_EQ(error.code, AgentError::Code::badInput);
  }
  EXPECT_EQ(codex.sent.size(), 1u);
}

TEST_F(PromptDeliveryTest, UnsubmittedStructuredPromptsWaitAsDrafts) {
  codex.engine = AgentEngine::structured;
  delivery().inject(request(AgentKind::codex, "first", false));
  delivery().inject(request(AgentKind::codex, "first", false));
  EXPECT_EQ(panels.saved["codex:weather_now"], "first");
  delivery().inject(request(AgentKind::codex, "second", false));
  EXPECT_EQ(panels.saved["codex:weather_now"], "first\n\nsecond");
  EXPECT_EQ(panels.opens, 0);

  auto opening = request(AgentKind::codex, "third", false);
  opening.openPanel = true;
  delivery().inject(opening);
  EXPECT_EQ(panels.open["codex:weather_now"], "first\n\nsecond\n\nthird");
  EXPECT_GE(panels.opens, 1);
}

TEST_F(PromptDeliveryTest, BatchRepliesGoToTheConfiguredAgentOnly) {
  TWConfig config;
  config.codingAgent = "codex";
  delivery().injectBatchPrompt("weather_now", "/srv/apps/weather_now", "reply", config);
  EXPECT_EQ(codex.typed, std::vector<std::string>{"reply"});
  EXPECT_EQ(codex.lastSettle, 1.5);
  delivery().injectBatchPrompt("weather_now", "/srv/apps/weather_now", "reply", std::nullopt);
  EXPECT_EQ(claude.typed.size(), 1u);
  EXPECT_EQ(PromptDelivery::preferredAgent(std::nullopt), AgentKind::claude);

  claude.live = false;
  try {
    delivery().injectBatchPrompt("weather_now", "/srv/apps/weather_now", "reply", std::nullopt);
    ADD_FAILURE();
  } catch (const TWError& error) {
    EXPECT_STREQ(error.what(), "the prompt could not be pasted — no live claude session for weather_now");
  }
  claude.startError = AgentSessionError(AgentSessionError::Case::binaryNotFound, "Install Claude Code");
  EXPECT_THROW(delivery().injectBatchPrompt("weather_now", "/x", "reply", std::nullopt), AgentSessionError);
}

}  // namespace
}  // namespace tw
