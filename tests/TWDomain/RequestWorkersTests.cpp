#include "TWDomain/Gateway/RequestWorkers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <thread>

namespace tw {
namespace {

// What the tasks share; held by each task so it outlives the test's frame.
struct Blocker {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> finished{0};
};

// A task that blocks never holds up the next one, whether a new thread or an idle one takes it.
TEST(RequestWorkersTests, TasksNeverWaitForEachOtherAndIdleThreadsAreReused) {
  RequestWorkers workers(2);
  for (int round = 0; round < 3; ++round) {
    auto blocker = std::make_shared<Blocker>();
    auto started = std::make_shared<std::latch>(1);
    auto second = std::make_shared<std::promise<void>>();
    workers.run([blocker, started] {
      started->count_down();
      blocker->released.wait();
      ++blocker->finished;
    });
    started->wait();
    workers.run([second] { second->set_value(); });
    auto answer = second->get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "round " << round;
    blocker->release.set_value();
    // Both threads go back to waiting; never more than the cap stay.
    while (workers.idleCount() < 2) std::this_thread::yield();
    EXPECT_EQ(workers.idleCount(), 2);
  }
}

TEST(RequestWorkersTests, IdleThreadsBeyondTheCapEnd) {
  RequestWorkers workers(1);
  auto blocker = std::make_shared<Blocker>();
  auto running = std::make_shared<std::latch>(3);
  for (int i = 0; i < 3; ++i) {
    workers.run([blocker, running] {
      running->count_down();
      blocker->released.wait();
      ++blocker->finished;
    });
  }
  running->wait();
  blocker->release.set_value();
  while (blocker->finished < 3 || workers.idleCount() < 1) std::this_thread::yield();
  EXPECT_EQ(workers.idleCount(), 1);
}

// A task given for later starts only when it is not taken back in time; taking it back after it
// started says so.
TEST(RequestWorkersTests, LaterTasksStartUnlessTakenBack) {
  RequestWorkers workers(2);
  auto ran = std::make_shared<std::atomic<int>>(0);
  auto takenBack = workers.runLater(std::chrono::hours(1), [ran] { ++*ran; });
  auto started = std::make_shared<std::promise<void>>();
  auto due = workers.runLater(std::chrono::milliseconds(1), [started] { started->set_value(); });
  ASSERT_EQ(started->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(due->takeBack());
  EXPECT_TRUE(takenBack->takeBack());
  EXPECT_TRUE(takenBack->takeBack());

  // Taken back, an earlier task does not hold up a later one behind it.
  auto first = workers.runLater(std::chrono::milliseconds(1), [ran] { ++*ran; });
  EXPECT_TRUE(first->takeBack());
  auto second = std::make_shared<std::promise<void>>();
  workers.runLater(std::chrono::milliseconds(2), [second] { second->set_value(); });
  ASSERT_EQ(second->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(ran->load(), 0);
}

}  // namespace
}  // namespace tw
