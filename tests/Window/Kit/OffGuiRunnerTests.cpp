// The off-GUI runner: results come back on the GUI thread only for a live receiver's newest
// request, a closed screen's work is cancelled, and shutdown joins what runs.
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw::testing {
namespace {

// Work that waits until the test opens its gate (or the work is stopped).
struct Gate {
  std::promise<void> opened;
  std::shared_future<void> ready = opened.get_future().share();
  void open() { opened.set_value(); }
  bool waitOrStop(const std::stop_token& stop) const {
    while (ready.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
      if (stop.stop_requested()) return false;
    return true;
  }
};

TEST(OffGuiRunnerTest, DeliversOnTheGuiThreadOnlyTheNewestRequestOfAKey) {
  offscreenApplication();
  OffGuiRunner runner(2);
  QObject receiver;
  Gate gate;
  std::vector<int> delivered;
  std::atomic<bool> offGui{true};
  const auto guiThread = QThread::currentThread();
  runner.run<int>(&receiver, "file", [&](std::stop_token stop) {
    offGui = offGui && QThread::currentThread() != guiThread;
    gate.waitOrStop(stop);
    return 1;
  }, [&](int value) { delivered.push_back(value); });
  runner.run<int>(&receiver, "file", [&](std::stop_token) { return 2; }, [&](int value) {
    EXPECT_EQ(QThread::currentThread(), guiThread);
    delivered.push_back(value);
  });
  runner.run<int>(&receiver, "other", [](std::stop_token) { return 3; }, [&](int value) { delivered.push_back(value); });
  ASSERT_TRUE(pumpUntil([&] { return delivered.size() == 2; }));
  gate.open();
  QTest::qWait(50);
  std::sort(delivered.begin(), delivered.end());
  EXPECT_EQ(delivered, (std::vector<int>{2, 3}));  // the superseded first request never lands
  EXPECT_TRUE(offGui);
}

TEST(OffGuiRunnerTest, AClosedScreensWorkIsCancelledAndNeverDelivered) {
  offscreenApplication();
  OffGuiRunner runner(1);
  auto screen = std::make_unique<QObject>();
  Gate gate;
  std::atomic<bool> started{false}, stopped{false};
  bool delivered = false;
  runner.run<int>(screen.get(), "load", [&](std::stop_token stop) {
    started = true;
    stopped = !gate.waitOrStop(stop);
    return 1;
  }, [&](int) { delivered = true; });
  // Queued behind the running one on a single thread: dropped before it starts.
  std::atomic<bool> queuedRan{false};
  runner.run<int>(screen.get(), "second", [&](std::stop_token) {
    queuedRan = true;
    return 2;
  }, [&](int) { delivered = true; });
  ASSERT_TRUE(pumpUntil([&] { return started.load(); }));
  screen.reset();
  ASSERT_TRUE(pumpUntil([&] { return stopped.load(); }));
  QTest::qWait(50);
  EXPECT_FALSE(delivered);
  EXPECT_FALSE(queuedRan);
}

TEST(OffGuiRunnerTest, ShutdownStopsAndJoinsEveryTaskAndRefusesLaterOnes) {
  offscreenApplication();
  auto runner = std::make_unique<OffGuiRunner>(3);
  std::atomic<int> running{0}, finished{0};
  Gate never;
  for (int index = 0; index < 3; ++index)
    runner->post([&](std::stop_token stop) {
      ++running;
      never.waitOrStop(stop);
      ++finished;
    });
  ASSERT_TRUE(pumpUntil([&] { return running.load() == 3; }));
  runner->shutdown();
  EXPECT_EQ(finished.load(), 3);  // joined: nothing runs after shutdown returns
  std::atomic<bool> late{false};
  runner->post([&](std::stop_token) { late = true; });
  runner.reset();
  EXPECT_FALSE(late);
}

TEST(OffGuiRunnerTest, AThrowingTaskKeepsThePoolWorking) {
  offscreenApplication();
  OffGuiRunner runner(1);
  QObject receiver;
  runner.post([](std::stop_token) { throw std::runtime_error("boom"); });
  std::optional<int> value;
  runner.run<int>(&receiver, "next", [](std::stop_token) { return 7; }, [&](int got) { value = got; });
  ASSERT_TRUE(pumpUntil([&] { return value.has_value(); }));
  EXPECT_EQ(*value, 7);
}

}  // namespace
}  // namespace tw::testing
