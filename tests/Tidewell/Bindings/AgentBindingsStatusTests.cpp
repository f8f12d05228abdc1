#include "BindingsFixture.hpp"
#include "TWCore/ErrorJournal.hpp"
#include "Tidewell/Bindings/HelperProbe.hpp"

namespace tw::testing {
namespace {

TEST_F(BindingsTest, SystemGetReportsEverySectionWithoutInclude) {
  writeConfig();
  boot();
  const JSONValue answer = call("system_get");
  for (const char* key : {"version", "phase", "quota", "certWatchdog", "socket", "helper"})
    EXPECT_NE(answer[key], nullptr) << key;
  EXPECT_EQ(*answer["phase"], JSONValue("ready"));
  EXPECT_EQ(*(*answer["version"])["catalogVersion"], JSONValue(1));
  EXPECT_EQ(text((*answer["version"])["catalogHash"]).size(), 64u);
  EXPECT_EQ(*(*answer["quota"])["ascLimitPerHour"], JSONValue(3600));
  EXPECT_EQ(text((*answer["quota"])["playWindowResetsAt"]).back(), 'Z');
  // The container of this test has no gateway: the socket says why.
  EXPECT_EQ(*(*answer["socket"])["listening"], JSONValue(false));
  EXPECT_NE(text((*answer["socket"])["error"]), "<none>");

  EXPECT_EQ(call("system_get", JSONValue::object({{"include", JSONValue::array({"phase"})}})),
            JSONValue::object({{"phase", "ready"}}));
  EXPECT_EQ(call("system_get", JSONValue::object({{"include", JSONValue::array()}})).objectValue()->size(), 6u);
}

TEST_F(BindingsTest, SystemGetSocketCarriesTheRunningGatewaysFigures) {
  writeConfig();
  AgentBindings::Surface surface;
  surface.gatewayStats = [] {
    return std::optional<GatewayStatsView>(
        GatewayStatsView{"/run/agent.sock", true, 2, 1, 40, std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}});
  };
  boot(surface);
  struct Handle final : AgentGatewayHandle {
    void stop() override {}
    AgentGatewayStats stats() override {
      AgentGatewayStats stats;
      stats.listening = true;
      return stats;
    }
    void sendToolsListChanged() override {}
  };
  services_->gatewayBox->set({std::make_shared<Handle>(), std::nullopt});
  EXPECT_EQ(*call("system_get", JSONValue::object({{"include", JSONValue::array({"socket"})}}))["socket"],
            JSONValue::object({{"path", "/run/agent.sock"},
                               {"listening", true},
                               {"connections", 2},
                               {"inflight", 1},
                               {"toolCalls", 40},
                               {"startedAt", "2026-03-01T00:00:00Z"}}));
}

TEST(HelperProbeTest, LinkStates) {
  char pattern[] = "/tmp/tw-helper-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path home = pattern;
  const fs::path install = home / "opt" / "bin";
  BindingsTest::writeFile(install / "tw", "#!/bin/sh\n");
  const fs::path link = home / ".local" / "bin" / "tw";

  HelperProbe::Result none = HelperProbe::probe(home, install, "7");
  EXPECT_FALSE(none.exists);
  EXPECT_FALSE(none.target.has_value());

  fs::create_directories(link.parent_path());
  fs::create_symlink(install / "tw", link);
  HelperProbe::Result linked = HelperProbe::probe(home, install, "7");
  EXPECT_TRUE(linked.exists);
  EXPECT_TRUE(linked.resolvesIntoInstalledApp);
  EXPECT_EQ(linked.helperVersion, "7");

  fs::remove(link);
  fs::create_symlink(home / "elsewhere" / "tw", link);
  HelperProbe::Result dangling = HelperProbe::probe(home, install, "7");
  EXPECT_FALSE(dangling.exists);
  EXPECT_EQ(dangling.target, (home / "elsewhere" / "tw").string());
  EXPECT_FALSE(dangling.resolvesIntoInstalledApp);

  fs::remove(link);
  BindingsTest::writeFile(link, "plain file");
  HelperProbe::Result plain = HelperProbe::probe(home, install, "7");
  EXPECT_TRUE(plain.exists);
  EXPECT_FALSE(plain.target.has_value());
  fs::remove_all(home);
}

TEST_F(BindingsTest, SystemErrorsRedactsFiltersAndSummarises) {
  writeConfig();
  boot();
  std::shared_ptr<ErrorJournal> journal = ErrorJournal::shared();
  ASSERT_NE(journal, nullptr);
  // A journal file written elsewhere (an older build, a hand edit) may hold a secret in clear.
  journal->flush();
  {
    std::ofstream file(journal->currentFileURL(), std::ios::app);
    file
        << R"({"ts":"2026-10-05T10:00:00.000Z","level":"error","source":"asc","category":"sync",)"
           R"("message":"token password=hunter2 refused","context":{"auth":"Authorization: Bearer abcdefghijklmnopqrstuvwxyz0123",)"
           R"("ghp_SecretKeyName0123456789abcdefghij":"key"},"repeats":2,"launch":"x"})"
        << "\n"
        << R"({"ts":"2026-10-05T11:00:00.000Z","level":"error","source":"asc","category":"sync",)"
           R"("message":"token password=hunter2 refused","context":{},"repeats":0,"launch":"x"})"
        << "\n"
        << R"({"ts":"2026-10-05T12:00:00.000Z","level":"warning","source":"scan","message":"slow","context":{},"repeats":0,"launch":"x"})"
        << "\n";
  }
  const JSONValue answer = call("system_errors", JSONValue::object({{"summary", true}}));
  const std::string encoded = answer.encoded();
  EXPECT_EQ(encoded.find("hunter2"), std::string::npos) << encoded;
  EXPECT_EQ(encoded.find("abcdefghijklmnopqrstuvwxyz0123"), std::string::npos) << encoded;
  EXPECT_EQ(encoded.find("SecretKeyName"), std::string::npos) << "context keys are redacted too: " << encoded;
  ASSERT_GE(answer["summary"]->arrayValue()->size(), 2u);
  const JSONValue& sync = (*answer["summary"]->arrayValue())[1];
  EXPECT_EQ(*sync["count"], JSONValue(4));
  EXPECT_EQ(*sync["lastAt"], JSONValue("2026-10-05T11:00:00.000Z"));

  EXPECT_EQ(*call("system_errors", JSONValue::object({{"level", "warning"}}))["count"], JSONValue(1));
  EXPECT_EQ(*call("system_errors", JSONValue::object({{"level", "all"}, {"source", "asc"}}))["count"], JSONValue(2));
  EXPECT_EQ(*call("system_errors", JSONValue::object({{"limit", 0}}))["count"], JSONValue(1));
  EXPECT_EQ(*call("system_errors", JSONValue::object({{"since", "2026-10-05T11:30:00Z"}}))["count"], JSONValue(1));
  EXPECT_EQ(*call("system_errors", JSONValue::object({{"since", "2026-10-05T11:30:00.500Z"}}))["count"], JSONValue(1));
  EXPECT_EQ(callError("system_errors", JSONValue::object({{"since", "yesterday"}})).detail.at("field"),
            JSONValue("since"));
}

TEST_F(BindingsTest, SystemErrorsBeforeTheJournalIsNotReady) {
  writeConfig();
  boot();
  ErrorJournal::setShared(nullptr);
  const AgentError error = callError("system_errors");
  EXPECT_EQ(error.code, AgentError::Code::notReady);
  EXPECT_EQ(error.detail.at("phase"), JSONValue("booting"));
}

TEST_F(BindingsTest, DescribeFindsOneToolOrSearchesAll) {
  writeConfig();
  boot();
  EXPECT_EQ(call("describe", JSONValue::object({{"tool", "system_get"}})),
            CommandCatalog::descriptor("system_get")->listingEntry());
  EXPECT_EQ(call("describe", JSONValue::object({{"query", "PORTFOLIO"}})),
            call("describe", JSONValue::object({{"tool", "  "}, {"query", "portfolio"}})));
  EXPECT_GT(*call("describe", JSONValue::object({{"query", "portfolio"}}))["count"]->intValue(), 1);
  const AgentError miss = callError("describe", JSONValue::object({{"tool", "sytem_get"}}));
  EXPECT_EQ(miss.code, AgentError::Code::notFound);
  EXPECT_NE(miss.detail.at("candidates").encoded().find("system_get"), std::string::npos);
}

TEST(AgentSessionEngineTest, OnlyTheExactWordTerminal) {
  char pattern[] = "/tmp/tw-engine-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  UserDefaults defaults(fs::path(pattern) / "defaults.json");
  EXPECT_FALSE(agentSessionsEngineIsTerminal(defaults));
  for (const char* other : {"Terminal", " terminal", "structured"}) {
    defaults.set("agentSessions.engine", other);
    EXPECT_FALSE(agentSessionsEngineIsTerminal(defaults)) << other;
  }
  defaults.set("agentSessions.engine", "terminal");
  EXPECT_TRUE(agentSessionsEngineIsTerminal(defaults));
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace tw::testing
