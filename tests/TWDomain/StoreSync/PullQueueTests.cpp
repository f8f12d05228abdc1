// The pull queue with real threads: order per key, the bound, errors and cancellation.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "TWDomain/StoreSync/PullQueue.hpp"

namespace tw::testing {
namespace {

using Queue = PullQueue<std::string>;

// Blocks a job's work until released.
struct Gate {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released{release.get_future().share()};
};

TEST(PullQueueTest, JobsOfOneKeyRunOneAtATimeInSubmissionOrder) {
  Queue queue(10, "play-pull");
  Gate first;
  auto running = std::async(std::launch::async, [&] {
    return queue.submit("app", "a", [&] {
      first.entered.set_value();
      first.released.wait();
      return 1;
    });
  });
  first.entered.get_future().wait();
  EXPECT_EQ(queue.state("app").inFlight, std::optional<std::string>("a"));
  EXPECT_TRUE(queue.state("app").queued.empty());

  std::vector<std::string> order;
  std::mutex orderMutex;
  std::vector<std::future<int>> later;
  for (const char* job : {"b", "c", "d"}) {
    later.push_back(std::async(std::launch::async, [&, job] {
      return queue.submit("app", job, [&, job] {
        std::lock_guard lock(orderMutex);
        order.push_back(job);
        return 2;
      });
    }));
    while (queue.state("app").queued.empty() || queue.state("app").queued.back() != job) std::this_thread::yield();
  }
  // Another key never waits for this one.
  EXPECT_EQ(queue.submit("other", "x", [] { return 3; }), 3);

  first.release.set_value();
  EXPECT_EQ(running.get(), 1);
  for (auto& f : later) EXPECT_EQ(f.get(), 2);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(queue.state("app"), PullQueueState<std::string>{});
}

TEST(PullQueueTest, TheBoundCountsTheRunningJob) {
  Queue zero(0, "asc-pull");
  EXPECT_THROW(zero.submit("app", "a", [] { return 0; }), PullQueueFullError);

  Queue queue(1, "asc-pull");
  Gate gate;
  auto running = std::async(std::launch::async, [&] {
    return queue.submit("app", "a", [&] {
      gate.entered.set_value();
      gate.released.wait();
      return 0;
    });
  });
  gate.entered.get_future().wait();
  try {
    queue.submit("app", "b", [] { return 0; });
    ADD_FAILURE() << "accepted";
  } catch (const PullQueueFullError& error) {
    EXPECT_EQ(error.message, "asc-pull queue is full for app (max=1)");
  }
  gate.release.set_value();
  running.get();
  EXPECT_EQ(queue.submit("app", "c", [] { return 5; }), 5);
}

TEST(PullQueueTest, AFailingJobLetsTheNextOneRun) {
  Queue queue(10, "play-pull");
  EXPECT_THROW(queue.submit("app", "a", []() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
  EXPECT_EQ(queue.submit("app", "b", [] { return 7; }), 7);
}

TEST(PullQueueTest, ACancelledWaitingJobNeverRunsAndLeavesAtItsTurn) {
  Queue queue(10, "play-pull");
  Gate gate;
  auto running = std::async(std::launch::async, [&] {
    return queue.submit("app", "a", [&] {
      gate.entered.set_value();
      gate.released.wait();
      return 0;
    });
  });
  gate.entered.get_future().wait();

  std::stop_source stop;
  std::atomic<bool> ran{false};
  auto cancelled = std::async(std::launch::async, [&] {
    return queue.submit("app", "b", [&] {
      ran = true;
      return 0;
    }, stop.get_token());
  });
  while (queue.state("app").queued.empty()) std::this_thread::yield();
  auto behind = std::async(std::launch::async, [&] { return queue.submit("app", "c", [] { return 9; }); });
  while (queue.state("app").queued.size() < 2) std::this_thread::yield();

  stop.request_stop();
  EXPECT_THROW(cancelled.get(), PullCancelledError);
  EXPECT_EQ(queue.state("app").queued, (std::vector<std::string>{"b", "c"}));  // still counted until its turn
  gate.release.set_value();
  running.get();
  EXPECT_EQ(behind.get(), 9);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tw::testing
