#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "../../ManualScheduler.hpp"
#include "Tidewell/Window/Screens/Doctor/LoginStatusMonitor.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;

LoginReport loginsReportWith(std::vector<LoginState> states, int stamp = 0) {
  LoginReport report;
  report.schemaVersion = 1;
  report.checkedAt = Instant(std::chrono::seconds(1'700'000'000 + stamp));
  for (std::size_t i = 0; i < states.size(); ++i) {
    LoginItem item;
    item.id = "item" + std::to_string(i);
    item.label = "Google ADC";
    item.state = states[i];
    report.items.push_back(item);
  }
  return report;
}

struct MonitorHarness {
  testing::ManualScheduler clock;
  Instant now = Instant(std::chrono::seconds(1'800'000'000));
  bool visible = true;
  bool ready = true;
  std::optional<LoginReport> cached;
  std::deque<std::optional<LoginReport>> refreshes;  // answers in order; empty: none
  int refreshCalls = 0;
  std::deque<std::function<std::function<void()>()>> pending;
  std::vector<std::string> toasts;
  std::vector<std::string> opened;
  std::vector<std::string> scriptTitles;
  bool scriptFails = false;
  bool terminalFails = false;
  int changes = 0;

  LoginStatusMonitor monitor{LoginStatusMonitor::Deps{
      [this] { return cached; },
      [this]() -> std::optional<LoginReport> {
        ++refreshCalls;
        if (refreshes.empty()) return std::nullopt;
        auto next = refreshes.front();
        refreshes.pop_front();
        return next;
      },
      [this] { return ready; },
      [this] { return visible; },
      [this] { return now; },
      [this](std::chrono::milliseconds delay, std::function<void()> task) { clock.scheduler()(delay, std::move(task)); },
      [this](const std::string&, std::function<std::function<void()>()> work) { pending.push_back(std::move(work)); },
      [this](const std::string&, const std::string& title, Instant) {
        if (scriptFails) throw std::runtime_error("Permission denied");
        scriptTitles.push_back(title);
        return std::filesystem::path("/data/terminal-cmds/abc.command");
      },
      [this](const std::filesystem::path& script) {
        if (terminalFails) throw std::runtime_error("no terminal");
        opened.push_back(script.string());
      },
      [this](const std::string& url) { opened.push_back(url); },
      [this](ToastTone, const std::string& title, const std::optional<std::string>& detail) {
        toasts.push_back(title + "|" + detail.value_or(""));
      }}};

  MonitorHarness() { monitor.setOnChange([this] { ++changes; }); }
  void drain() {
    while (!pending.empty()) {
      auto work = pending.front();
      pending.pop_front();
      work()();
    }
  }
};

TEST(LoginStatusMonitor, StartShowsTheCachedReportThenChecksOnceAndEvery30Minutes) {
  MonitorHarness h;
  h.cached = loginsReportWith({LoginState::ok});
  h.refreshes = {loginsReportWith({LoginState::ok}, 1), loginsReportWith({LoginState::ok}, 2)};
  h.monitor.start();
  h.monitor.start();
  ASSERT_EQ(h.pending.size(), 1u) << "a second start does nothing";
  auto cachedArrives = h.pending.front()();
  h.pending.pop_front();
  cachedArrives();  // the cached report shows; the first check begins
  EXPECT_EQ(h.monitor.report(), h.cached);
  EXPECT_TRUE(h.monitor.running());
  h.drain();
  EXPECT_EQ(h.refreshCalls, 1);
  EXPECT_FALSE(h.monitor.running());
  h.clock.advance(1799s);
  EXPECT_TRUE(h.pending.empty());
  h.clock.advance(1s);
  h.drain();
  EXPECT_EQ(h.refreshCalls, 2);
  EXPECT_EQ(h.monitor.report()->checkedAt, loginsReportWith({}, 2).checkedAt);
}

TEST(LoginStatusMonitor, ThePollWaitsForConfigurationAndForTheWindowToBeSeen) {
  MonitorHarness h;
  h.ready = false;
  h.visible = false;
  h.monitor.start();
  h.drain();
  EXPECT_EQ(h.refreshCalls, 0);
  h.visible = true;
  h.monitor.becameActive();
  h.clock.advance(10s);
  EXPECT_EQ(h.refreshCalls, 0) << "not while the configuration is missing";
  h.ready = true;
  h.clock.advance(2s);
  h.drain();
  EXPECT_EQ(h.refreshCalls, 1) << "within 2 s of the configuration loading";
}

TEST(LoginStatusMonitor, RequestsDuringAPassFoldIntoOneFollowUp) {
  MonitorHarness h;
  h.refreshes = {loginsReportWith({LoginState::ok}, 1), loginsReportWith({LoginState::ok}, 2)};
  h.monitor.check(false);
  const Instant first = *h.monitor.lastRunAt();
  h.monitor.check(true);
  h.monitor.check(true);
  h.monitor.check(false);
  EXPECT_TRUE(h.monitor.followUpQueued());
  h.now += 5s;
  h.drain();
  EXPECT_EQ(h.refreshCalls, 2);
  EXPECT_GT(*h.monitor.lastRunAt(), first);
  EXPECT_FALSE(h.monitor.running());
  EXPECT_FALSE(h.monitor.followUpQueued());

  h.monitor.check(true);
  h.monitor.check(false);  // dropped
  h.drain();
  EXPECT_EQ(h.refreshCalls, 3);
  EXPECT_EQ(h.monitor.report()->checkedAt, loginsReportWith({}, 2).checkedAt) << "a refresh with no report keeps the last";
}

TEST(LoginStatusMonitor, AnEqualReportDoesNotNotify) {
  MonitorHarness h;
  h.monitor.setReport(loginsReportWith({LoginState::ok}));
  const int before = h.changes;
  h.monitor.setReport(loginsReportWith({LoginState::ok}));
  EXPECT_EQ(h.changes, before);
  h.monitor.setReport(loginsReportWith({LoginState::renew}));
  EXPECT_EQ(h.changes, before + 1);
}

TEST(LoginStatusMonitor, ComingBackChecksOnlyAfterTwoMinutesOrInsideTheRenewalWindow) {
  MonitorHarness h;
  h.monitor.becameActive();
  EXPECT_EQ(h.refreshCalls + static_cast<int>(h.pending.size()), 0) << "no pass yet, no window";
  h.monitor.check(false);
  h.drain();
  for (auto [after, checks] : std::vector<std::pair<std::chrono::seconds, bool>>{{60s, false}, {120s, false}, {121s, true}}) {
    MonitorHarness g;
    g.monitor.check(false);
    g.drain();
    g.now += after;
    g.monitor.becameActive();
    EXPECT_EQ(!g.pending.empty(), checks) << after.count();
  }
  // Inside the renewal window every return forces a check.
  h.monitor.runAction({LoginAction::Kind::url, "Renew", "https://console.cloud.google.com/"}, {});
  h.now += 10s;
  h.monitor.becameActive();
  EXPECT_TRUE(h.monitor.running());
}

TEST(LoginStatusMonitor, TheRenewalWindowClosesOnlyWhenNothingNeedsRenewing) {
  const LoginAction renew{LoginAction::Kind::url, "Renew", "https://console.cloud.google.com/"};
  struct Case {
    std::optional<LoginReport> report;
    bool stillOpen;
  };
  const Case cases[] = {{loginsReportWith({LoginState::renew, LoginState::ok}), true},
                        {loginsReportWith({LoginState::ok, LoginState::unverified, LoginState::notSetUp}), false},
                        {loginsReportWith({}), false},
                        {std::nullopt, true}};
  for (const auto& c : cases) {
    MonitorHarness h;
    h.monitor.runAction(renew, {});
    ASSERT_EQ(*h.monitor.renewalWindowEnd(), h.now + 900s);
    h.refreshes = {c.report};
    h.monitor.check(true);
    h.drain();
    EXPECT_EQ(h.monitor.renewalWindowEnd().has_value(), c.stillOpen);
  }
}

TEST(LoginStatusMonitor, RenewalActionsOpenOnlySafeLinksAndReportTerminalFailures) {
  MonitorHarness h;
  LoginItem item;
  item.label = "Google ADC";
  h.monitor.runAction({LoginAction::Kind::url, "Open", "file:///etc/passwd"}, item);
  EXPECT_EQ(h.toasts, std::vector<std::string>{"Bad link|file:///etc/passwd"});
  EXPECT_TRUE(h.opened.empty());
  EXPECT_FALSE(h.monitor.renewalWindowEnd());

  h.toasts.clear();
  h.monitor.runAction({LoginAction::Kind::terminal, "Sign in again", "gcloud auth application-default login"}, item);
  h.drain();
  EXPECT_EQ(h.scriptTitles, std::vector<std::string>{"Google ADC — Sign in again"});
  EXPECT_EQ(h.toasts, std::vector<std::string>{
                          "Opened Terminal|Press Enter there to run it. Tidewell re-checks when you come back."});
  EXPECT_TRUE(h.monitor.renewalWindowEnd());

  MonitorHarness failing;
  failing.scriptFails = true;
  failing.monitor.runAction({LoginAction::Kind::terminal, "Sign in", "gcloud"}, item);
  failing.drain();
  failing.scriptFails = false;
  failing.terminalFails = true;
  failing.monitor.runAction({LoginAction::Kind::terminal, "Sign in", "gcloud"}, item);
  failing.drain();
  EXPECT_EQ(failing.toasts, (std::vector<std::string>{"Could not prepare the Terminal script|Permission denied",
                                                      "Could not open Terminal|abc.command"}));
  EXPECT_FALSE(failing.monitor.renewalWindowEnd());
}

}  // namespace
}  // namespace tw
