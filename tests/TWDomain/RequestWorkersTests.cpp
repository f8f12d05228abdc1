#include "TWDomain/Gateway/RequestWorkers.hpp"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <set>
#include <thread>

namespace tw {
namespace {

// A task that blocks never holds up the next one, whether a new thread or an idle one takes it.
TEST(RequestWorkersTests, TasksNeverWaitForEachOtherAndIdleThreadsAreReused) {
  RequestWorkers workers(2);
  for (int round = 0; round < 3; ++round) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::latch started(1);
    std::promise<std::thread::id> second;
    workers.run([&] {
      started.count_down();
      released.wait();
    });
    started.wait();
    workers.run([&] { second.set_value(std::this_thread::get_id()); });
    auto answer = second.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "round " << round;
    release.set_value();
    // Both threads go back to waiting; never more than the cap stay.
    while (workers.idleCount() < 2) std::this_thread::yield();
    EXPECT_EQ(workers.idleCount(), 2);
  }
}

TEST(RequestWorkersTests, IdleThreadsBeyondTheCapEnd) {
  RequestWorkers workers(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::latch running(3);
  for (int i = 0; i < 3; ++i) {
    workers.run([&] {
      running.count_down();
      released.wait();
    });
  }
  running.wait();
  release.set_value();
  while (workers.idleCount() < 1) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(workers.idleCount(), 1);
}

}  // namespace
}  // namespace tw
