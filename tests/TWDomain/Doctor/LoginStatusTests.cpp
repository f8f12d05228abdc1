#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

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
  EXPECT_FALSE(service.report(1800, clock));  // no configuration: nothing to check

  configured = true;
  ASSERT_TRUE(service.report(1800, clock));
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(service.report(1800, clock + 1799s));
  EXPECT_EQ(runs.load(), 1);
  clock += 1800s;
  EXPECT_EQ(service.report(1800, clock)->checkedAt, clock);
  EXPECT_EQ(runs.load(), 2);
  service.refresh();
  EXPECT_EQ(runs.load(), 3);

  // A new service (the next launch) starts from the file without probing.
  LoginStatusService next({stateURL, makeEngine});
  EXPECT_EQ(next.report(1800, clock + 60s)->checkedAt, clock);
  EXPECT_EQ(runs.load(), 3);
}

TEST(LoginStatusServiceTest, CallersDuringACheckShareItsReport) {
  test::TempDir dir;
  std::atomic<int> runs{0};
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false, release = false, overlapped = false;
  auto makeEngine = [&]() -> std::optional<LoginProbeEngine> {
    if (++runs == 1) {
      std::unique_lock lock(mutex);
      started = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    } else {
      // A second check while the first still runs is the fault; a later one is fine.
      std::lock_guard lock(mutex);
      overlapped = !release;
    }
    LoginProbeEngine::Deps deps;
    deps.now = [] { return instantAt("2026-03-01T09:00:00Z"); };
    return LoginProbeEngine(deps);
  };
  LoginStatusService service({dir.path() / "login-status.json", makeEngine});
  std::optional<LoginReport> first;
  std::thread starter([&] { first = service.refresh(); });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started; });
  }
  EXPECT_TRUE(service.isRefreshing());
  std::optional<LoginReport> joined;
  std::thread joiner([&] { joined = service.refresh(); });
  {
    std::lock_guard lock(mutex);
    release = true;
    changed.notify_all();
  }
  starter.join();
  joiner.join();
  ASSERT_TRUE(first && joined);
  EXPECT_EQ(*first, *joined);
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(service.isRefreshing());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "login-status.json"));
}

}  // namespace
}  // namespace tw
