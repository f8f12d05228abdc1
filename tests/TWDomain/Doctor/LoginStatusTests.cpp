#include <gtest/gtest.h>

#include <atomic>

#include "TWDomain/Doctor/LoginReport.hpp"
#include "TWDomain/Doctor/LoginStatusService.hpp"
#include "tests/TWDomain/DomainTestSupport.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;

Instant instantAt(const char* text) { return *ISODate::parse(text); }

LoginItem item(std::string id, LoginState state, std::optional<Instant> expiresAt = std::nullopt) {
  LoginItem login;
  login.id = std::move(id);
  login.label = "Label";
  login.provider = "Google";
  login.state = state;
  login.summary = "summary";
  login.expiresAt = expiresAt;
  login.expiry = expiresAt ? LoginExpiryKind::exact : LoginExpiryKind::unknown;
  return login;
}

TEST(LoginReportTest, CountsAndSoonestExpiry) {
  LoginReport report;
  report.items = {item("renewed", LoginState::renew, instantAt("2025-01-01T00:00:00Z")),  // earliest, but renew
                  item("a", LoginState::ok, instantAt("2025-03-01T00:00:00Z")),
                  item("b", LoginState::expiring, instantAt("2025-02-01T00:00:00Z")),
                  item("c", LoginState::ok, instantAt("2025-02-01T00:00:00Z")),  // equal: the first wins
                  item("d", LoginState::unverified, instantAt("2024-01-01T00:00:00Z")),
                  item("e", LoginState::notSetUp)};
  EXPECT_EQ(report.renewCount(), 1);
  EXPECT_EQ(report.expiringCount(), 1);
  ASSERT_TRUE(report.soonestExpiring());
  EXPECT_EQ(report.soonestExpiring()->id, "b");
  report.items = {item("e", LoginState::notSetUp)};
  EXPECT_FALSE(report.soonestExpiring());
}

TEST(LoginReportTest, StateFileFormRoundTrips) {
  LoginReport report;
  report.checkedAt = instantAt("2026-03-01T09:30:00Z");
  report.durationMs = 1234;
  LoginItem full = item("google_adc", LoginState::notSetUp, instantAt("2026-03-08T09:30:00Z"));
  full.usedBy = {"AdMob"};
  full.account = "me@example.com";
  full.signedOut = true;
  full.actions = {{LoginAction::Kind::url, "Open", "https://example.com/x"}};
  report.items = {full, item("plain", LoginState::ok)};
  const JSONValue json = report.toJSON();
  const JSONValue& first = (*json["items"]->arrayValue())[0];
  EXPECT_EQ(*first["state"], JSONValue("not_set_up"));
  EXPECT_EQ(*first["expires_at"], JSONValue("2026-03-08T09:30:00Z"));
  EXPECT_EQ(*first["used_by"], JSONValue::array({"AdMob"}));
  EXPECT_EQ((*json["items"]->arrayValue())[1]["detail"], nullptr);  // absent, not null
  EXPECT_EQ(LoginReport::fromJSON(JSONValue::parse(json.encoded())), report);
  // The agents' form keeps the field names.
  EXPECT_EQ(*full.toJSON()["expiresAt"], JSONValue("2026-03-08T09:30:00Z"));
  EXPECT_EQ(*full.toJSON()["signedOut"], JSONValue(true));
}

TEST(LoginStatusServiceTest, KeepsReportsUntilTheyAgeAndReadsTheStateFile) {
  test::TempDir dir;
  const auto stateURL = dir.path() / "state" / "login-status.json";
  std::atomic<int> runs{0};
  bool configured = false;
  Instant clock = instantAt("2026-03-01T09:00:00Z");
  auto makeEngine = [&]() -> std::optional<LoginProbeEngine> {
    if (!configured) return std::nullopt;
    ++runs;
    LoginProbeEngine::Deps deps;
    deps.now = [&] { return clock; };
    return LoginProbeEngine(deps);
  };
  LoginStatusService service({stateURL, makeEngine});
  EXPECT_FALSE(service.report(clock, 1800));  // no configuration: nothing to check

  configured = true;
  ASSERT_TRUE(service.report(clock, 1800));
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(service.report(clock + 1799s, 1800));
  EXPECT_EQ(runs.load(), 1);
  clock += 1800s;
  EXPECT_EQ(service.report(clock, 1800)->checkedAt, clock);
  EXPECT_EQ(runs.load(), 2);
  service.refresh();
  EXPECT_EQ(runs.load(), 3);

  // A new service (the next launch) starts from the file without probing.
  LoginStatusService next({stateURL, makeEngine});
  EXPECT_EQ(next.report(clock + 60s, 1800)->checkedAt, clock);
  EXPECT_EQ(runs.load(), 3);
}

TEST(LoginProbeEngineTest, CommandLineSignInsFromFilesAndCommands) {
  test::TempDir dir;
  test::writeFile(dir.path() / "firebase.json", R"({"user": {"email": "dev@example.com"}})");
  std::vector<std::vector<std::string>> ran;
  LoginProbeEngine::Deps deps;
  deps.firebaseConfigURL = dir.path() / "firebase.json";
  deps.codexAuthURL = dir.path() / "missing-auth.json";
  deps.which = [](const std::string& name) -> std::optional<std::string> {
    return name == "gh" ? std::optional<std::string>("/bin/gh") : std::nullopt;
  };
  deps.run = [&](const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>&) -> std::optional<LoginProbeEngine::CommandOutput> {
    ran.push_back(argv);
    return std::nullopt;  // timed out
  };
  const LoginReport report = LoginProbeEngine(deps).run();
  ASSERT_EQ(report.items.size(), 3u);
  EXPECT_EQ(report.items[0].state, LoginState::ok);
  EXPECT_EQ(report.items[0].account, "dev@example.com");
  EXPECT_EQ(report.items[1].state, LoginState::notSetUp);
  EXPECT_EQ(report.items[2].state, LoginState::unverified);
  EXPECT_EQ(ran, (std::vector<std::vector<std::string>>{{"/bin/gh", "auth", "status"}}));
}

}  // namespace
}  // namespace tw
