#include <gtest/gtest.h>

#include <deque>

#include "../../ManualScheduler.hpp"
#include "Tidewell/Window/Screens/Doctor/CertWatchdogMonitor.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;

CertWatchdog::CertState certStateAt(std::string checkedAt) {
  CertWatchdog::CertState state;
  state.checkedAt = std::move(checkedAt);
  state.items.push_back({"asc_api_key", "ASC key ABC123", std::nullopt, std::nullopt, std::nullopt, "ok"});
  return state;
}

struct CertHarness {
  testing::ManualScheduler clock;
  bool visible = true;
  bool configLoaded = false;
  std::optional<CertWatchdog::CertState> stored;  // what an unforced refresh finds
  std::optional<CertWatchdog::CertState> scanned;  // what a forced refresh yields
  std::vector<bool> refreshes;                     // the force flag of each refresh
  std::deque<std::function<void()>> pending;
  int changes = 0;

  CertWatchdogMonitor monitor{CertWatchdogMonitor::Deps{
      [this](bool force) {
        refreshes.push_back(force);
        return force ? scanned : stored;
      },
      [this] { return configLoaded; },
      [this] { return visible; },
      [this](std::chrono::milliseconds delay, std::function<void()> task) { clock.scheduler()(delay, std::move(task)); },
      [this](const std::string&, std::function<CertWatchdogMonitor::Result()> work,
             std::function<void(CertWatchdogMonitor::Result)> deliver) {
        pending.push_back([work, deliver] { deliver(work()); });
      }}};

  CertHarness() { monitor.setOnChange([this] { ++changes; }); }
  void drain() {
    while (!pending.empty()) {
      auto next = pending.front();
      pending.pop_front();
      next();
    }
  }
};

TEST(CertWatchdogMonitor, AStoredResultShowsAtOnceThenIsReadEvery300Seconds) {
  CertHarness h;
  h.stored = certStateAt("2026-05-01T10:00:00Z");
  h.monitor.start();
  h.monitor.start();
  h.drain();
  EXPECT_EQ(h.monitor.state(), h.stored) << "before the configuration is loaded";
  EXPECT_EQ(h.refreshes, std::vector<bool>{false});
  const int changes = h.changes;
  h.clock.advance(299s);
  EXPECT_TRUE(h.pending.empty());
  h.clock.advance(1s);
  h.drain();
  EXPECT_EQ(h.refreshes.size(), 2u);
  EXPECT_EQ(h.changes, changes) << "an equal result notifies nobody";
}

TEST(CertWatchdogMonitor, WithoutConfigurationItRetriesEveryTwoSecondsAndPausesWhileHidden) {
  CertHarness h;
  h.monitor.start();
  h.drain();
  h.clock.advance(2s);
  h.drain();
  EXPECT_EQ(h.refreshes.size(), 2u);
  h.configLoaded = true;
  h.clock.advance(2s);
  h.drain();
  EXPECT_EQ(h.refreshes.size(), 3u);
  h.clock.advance(2s);
  EXPECT_TRUE(h.pending.empty()) << "configuration loaded: the next pause is 300 s";

  h.visible = false;
  h.clock.advance(300s);
  EXPECT_TRUE(h.pending.empty()) << "no refresh while hidden";
  h.visible = true;
  h.monitor.becameVisible();
  h.drain();
  EXPECT_EQ(h.refreshes.size(), 4u);
}

TEST(CertWatchdogMonitor, RecheckRunsOnceAtATimeAndKeepsTheLastStateWhenItFails) {
  CertHarness h;
  h.monitor.setState(certStateAt("2026-05-01T10:00:00Z"));
  h.monitor.recheck();
  h.monitor.recheck();
  EXPECT_TRUE(h.monitor.rechecking());
  h.drain();
  EXPECT_EQ(h.refreshes, std::vector<bool>{true});
  EXPECT_FALSE(h.monitor.rechecking());
  EXPECT_EQ(h.monitor.recheckError(), "recheck failed — showing the last known result");
  EXPECT_EQ(h.monitor.state()->checkedAt, "2026-05-01T10:00:00Z");
  h.scanned = certStateAt("2026-05-01T11:00:00Z");
  h.monitor.recheck();
  h.drain();
  EXPECT_FALSE(h.monitor.recheckError());
  EXPECT_EQ(h.monitor.state()->checkedAt, "2026-05-01T11:00:00Z");
}

}  // namespace
}  // namespace tw
