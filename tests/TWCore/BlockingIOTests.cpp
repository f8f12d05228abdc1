#include "TWCore/BlockingIO.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using tw::BlockingIO;

namespace {

thread_local std::string jobOrigin;

struct OriginError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

TEST(BlockingIO, ReturnsValuesAndPassesErrorsThroughUnchanged) {
  const auto caller = std::this_thread::get_id();
  EXPECT_NE(BlockingIO::run([] { return std::this_thread::get_id(); }), caller);
  EXPECT_EQ(BlockingIO::run([] { return std::make_unique<int>(7); }).operator*(), 7);  // move-only
  int counter = 0;
  BlockingIO::run([&] { ++counter; });
  EXPECT_EQ(counter, 1);
  int& same = BlockingIO::run([&]() -> int& { return counter; });
  EXPECT_EQ(&same, &counter);

  try {
    BlockingIO::run([]() -> int { throw OriginError("disk gone"); });
    ADD_FAILURE() << "no error";
  } catch (const OriginError& e) {
    EXPECT_STREQ(e.what(), "disk gone");
  }
}

TEST(BlockingIO, EveryCallRunsOnItsOwnThreadAtTheSameTime) {
  // Twenty callers whose work only finishes once all twenty are running: a pool or a queue
  // smaller than twenty would never get there.
  constexpr int kCalls = 20;
  std::mutex mutex;
  std::condition_variable allStarted;
  int started = 0;
  std::set<std::thread::id> workers;
  std::vector<int> results(kCalls, -1);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCalls; ++i) {
    callers.emplace_back([&, i] {
      results[i] = BlockingIO::run([&, i] {
        std::unique_lock lock(mutex);
        workers.insert(std::this_thread::get_id());
        ++started;
        allStarted.notify_all();
        allStarted.wait(lock, [&] { return started == kCalls; });
        return i * i;
      });
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(workers.size(), static_cast<size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(results[i], i * i);
}

TEST(BlockingIO, RegisteredThreadLocalContextCrossesToTheWork) {
  static std::once_flag registered;
  std::call_once(registered, [] {
    BlockingIO::addContextPropagator([] {
      std::string origin = jobOrigin;
      return [origin] { jobOrigin = origin; };
    });
  });
  jobOrigin = "agent:claude";
  EXPECT_EQ(BlockingIO::run([] { return jobOrigin; }), "agent:claude");
  // Nested hops carry it on, and the work's changes stay on its own thread.
  EXPECT_EQ(BlockingIO::run([] {
              jobOrigin += "+nested";
              return BlockingIO::run([] { return jobOrigin; });
            }),
            "agent:claude+nested");
  EXPECT_EQ(jobOrigin, "agent:claude");
  jobOrigin.clear();
}
