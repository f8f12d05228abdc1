#include "Tidewell/Bindings/DoctorTools.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "agent-protocol/AgentError.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;

Instant at(const char* text) { return *ISODate::parse(text); }

JSONValue invoke(const ToolRegistry::Handler& handler, JSONValue arguments) {
  ToolCall call;
  call.args.raw = std::move(arguments);
  return handler(call);
}

AgentError invokeError(const ToolRegistry::Handler& handler, JSONValue arguments) {
  try {
    invoke(handler, std::move(arguments));
  } catch (const AgentError& error) {
    return error;
  }
  ADD_FAILURE() << "no error";
  return AgentError(AgentError::Code::internalError, "no error");
}

TEST(DoctorToolTest, GetBeforeAnyRunThenOneRunForTwoCalls) {
  testsupport::TempFolder dir;
  std::latch release(1);
  std::atomic<int> runs{0};
  auto doctor = std::make_shared<DoctorService>(DoctorService::Deps{dir.path(), [&] {
                                                                        ++runs;
                                                                        release.wait();
                                                                        return DoctorReport{"ok", doctorTimestamp(std::chrono::system_clock::now()), 5, false, {}};
                                                                      }});
  auto handler = DoctorTools::doctorHandler(doctor);

  const JSONValue before = invoke(handler, JSONValue::object({{"action", "get"}}));
  EXPECT_EQ(*before["running"], JSONValue(false));
  EXPECT_EQ(*(*before["report"])["status"], JSONValue("never_run"));
  ASSERT_NE(before["hint"], nullptr);

  for (int i = 0; i < 2; ++i) {
    const JSONValue started = invoke(handler, JSONValue::object({{"action", "run"}}));
    EXPECT_EQ(*started["running"], JSONValue(true));
    EXPECT_EQ(*(*started["report"])["status"], JSONValue("never_run"));  // the answer does not wait
  }
  release.count_down();
  while (doctor->isRunning()) std::this_thread::yield();
  EXPECT_EQ(runs.load(), 1);

  const JSONValue after = invoke(handler, JSONValue::object({{"action", "get"}}));
  EXPECT_EQ(*(*after["report"])["status"], JSONValue("ok"));
  EXPECT_EQ(after["hint"], nullptr);

  const AgentError blank = invokeError(handler, JSONValue::object({{"action", "  "}}));
  EXPECT_EQ(blank.code, AgentError::Code::badInput);
  EXPECT_EQ(blank.message, "action is required");
}

LoginItem item(std::string id, LoginState state, std::optional<Instant> expiresAt = std::nullopt) {
  LoginItem login;
  login.id = std::move(id);
  login.state = state;
  login.expiresAt = expiresAt;
  login.expiry = expiresAt ? LoginExpiryKind::estimated : LoginExpiryKind::unknown;
  return login;
}

TEST(SystemLoginsToolTest, SummaryFiltersItemsButCountsTheWholeReport) {
  LoginReport report;
  report.checkedAt = at("2026-03-01T09:00:00Z");
  report.durationMs = 42;
  report.items = {item("ok_soon", LoginState::ok, at("2026-03-05T00:00:00Z")),
                  item("renew_earlier", LoginState::renew, at("2026-03-02T00:00:00Z")),
                  item("unset", LoginState::notSetUp)};
  const JSONValue problems = DoctorTools::loginSummary(report, true);
  ASSERT_EQ(problems["items"]->arrayValue()->size(), 1u);
  EXPECT_EQ(*(*problems["items"]->arrayValue())[0]["id"], JSONValue("renew_earlier"));
  EXPECT_EQ(*problems["renew"], JSONValue(1));
  EXPECT_EQ(*problems["expiring"], JSONValue(0));
  EXPECT_EQ(*problems["checkedAt"], JSONValue("2026-03-01T09:00:00Z"));
  EXPECT_EQ(*problems["soonestExpiry"], JSONValue::object({{"id", "ok_soon"},
                                                           {"expiresAt", "2026-03-05T00:00:00Z"},
                                                           {"expiry", "estimated"}}));

  report.items = {item("ok_soon", LoginState::ok, at("2026-03-05T00:00:00Z"))};
  const JSONValue none = DoctorTools::loginSummary(report, true);
  EXPECT_TRUE(none["items"]->arrayValue()->empty());
  ASSERT_NE(none["soonestExpiry"], nullptr);  // chosen among ok items even when none is listed
}

TEST(SystemLoginsToolTest, ReportsFreshOrRecentAndShowsThemInTheWindow) {
  testsupport::TempFolder dir;
  std::atomic<int> runs{0};
  bool configured = false;
  Instant clock = at("2026-03-01T09:00:00Z");
  auto logins = std::make_shared<LoginStatusService>(LoginStatusService::Deps{
      dir.path() / "login-status.json", [&]() -> std::optional<LoginProbeEngine> {
        if (!configured) return std::nullopt;
        ++runs;
        LoginProbeEngine::Deps deps;
        deps.now = [&] { return clock; };
        return LoginProbeEngine(deps);
      }});
  std::vector<LoginReport> shown;
  auto handler = DoctorTools::systemLoginsHandler(
      logins, [&](const LoginReport& report) { shown.push_back(report); }, [&] { return clock; });

  const AgentError missing = invokeError(handler, JSONValue::object());
  EXPECT_EQ(missing.code, AgentError::Code::notConfigured);
  EXPECT_EQ(missing.message, "no configuration loaded yet — nothing to check");

  configured = true;
  invoke(handler, JSONValue::object());
  clock += 600s;
  const JSONValue recent = invoke(handler, JSONValue::object());
  EXPECT_EQ(runs.load(), 1);  // under 1800 s old: reused
  EXPECT_EQ(*recent["checkedAt"], JSONValue("2026-03-01T09:00:00Z"));
  invoke(handler, JSONValue::object({{"refresh", true}}));
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(shown.size(), 3u);
}

}  // namespace
}  // namespace tw
