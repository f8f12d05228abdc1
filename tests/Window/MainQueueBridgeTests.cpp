#include <future>
#include <thread>

#include "WindowFixture.hpp"

namespace tw::testing {
namespace {

TEST(MainQueueBridgeTest, TheGuiThreadRunsTheMainQueue) {
  offscreenApplication();
  auto queue = std::make_shared<MainQueue>();
  MainQueueBridge bridge(queue);
  EXPECT_TRUE(queue->isCurrent());

  // Work handed in from a service thread runs here, and a waiting caller gets its result.
  std::thread::id ranOn;
  auto answer = std::async(std::launch::async, [&] {
    return queue->sync([&] {
      ranOn = std::this_thread::get_id();
      return 42;
    });
  });
  ASSERT_TRUE(pumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(answer.get(), 42);
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  // Stopped, the queue releases a waiter that it will never serve.
  queue->stop();
  auto refused = std::async(std::launch::async, [&] { return queue->sync([] { return 1; }); });
  EXPECT_THROW(refused.get(), MainQueue::Stopped);
}

}  // namespace
}  // namespace tw::testing
