#include "TWCore/SingleFlight.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TWCore/JSONValue.hpp"

namespace tw {
namespace {

// A door the test opens; operations wait behind it. The long limit only keeps a broken build from
// hanging the suite.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool waitOpen() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Waits (without timing anything) until `condition` holds.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(SingleFlightTest, ConcurrentCallersShareOneRun) {
  SingleFlight<std::string, int> flight;
  Gate gate;
  std::atomic<int> runs{0};
  std::vector<int> results(10, 0);
  std::vector<std::thread> callers;
  for (int i = 0; i < 10; ++i) {
    callers.emplace_back([&, i] {
      results[static_cast<std::size_t>(i)] = flight.run("k", [&] {
        ++runs;
        gate.waitOpen();
        return 7;
      });
    });
  }
  ASSERT_TRUE(eventually([&] { return flight.joinedCount("k") == 9; }));
  EXPECT_TRUE(flight.isInFlight("k"));
  EXPECT_EQ(flight.inFlightCount(), 1u);
  gate.open();
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(results, std::vector<int>(10, 7));
  EXPECT_EQ(flight.inFlightCount(), 0u);
  EXPECT_FALSE(flight.isInFlight("k"));

  // Nothing is remembered: the next caller runs again.
  EXPECT_EQ(flight.run("k", [&] { ++runs; return 8; }), 8);
  EXPECT_EQ(runs, 2);
}

TEST(SingleFlightTest, DifferentKeysRunConcurrently) {
  SingleFlight<std::string, JSONValue> flight;
  std::atomic<int> started{0};
  auto operation = [&](int value) {
    return [&, value] {
      ++started;
      // Each run waits for the other to have started: only concurrent runs get past this.
      if (!eventually([&] { return started == 2; })) throw std::runtime_error("not concurrent");
      return JSONValue(value);
    };
  };
  JSONValue a, b;
  std::thread first([&] { a = flight.run("a", operation(1)); });
  std::thread second([&] { b = flight.run("b", operation(2)); });
  first.join();
  second.join();
  EXPECT_EQ(a, JSONValue(1));
  EXPECT_EQ(b, JSONValue(2));
}

TEST(SingleFlightTest, FailureReachesEveryCallerAndIsNotRemembered) {
  SingleFlight<int, std::string> flight;
  Gate gate;
  std::atomic<int> runs{0};
  std::vector<std::string> errors(4);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    callers.emplace_back([&, i] {
      try {
        flight.run(1, [&]() -> std::string {
          ++runs;
          gate.waitOpen();
          throw std::runtime_error("boom");
        });
      } catch (const std::runtime_error& error) {
        errors[i] = error.what();
      }
    });
  }
  ASSERT_TRUE(eventually([&] { return flight.joinedCount(1) == 3; }));
  gate.open();
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(errors, std::vector<std::string>(4, "boom"));
  EXPECT_EQ(flight.run(1, [] { return std::string("fine"); }), "fine");
}

TEST(SingleFlightTest, InvalidatedRunDoesNotRemoveItsSuccessor) {
  SingleFlight<std::string, int> flight;
  Gate firstGate, secondGate;
  std::atomic<bool> firstStarted{false}, secondStarted{false};
  int firstResult = 0, secondResult = 0;
  std::thread first([&] {
    firstResult = flight.run("k", [&] {
      firstStarted = true;
      firstGate.waitOpen();
      return 1;
    });
  });
  ASSERT_TRUE(eventually([&] { return firstStarted.load(); }));
  flight.invalidate("k");
  EXPECT_FALSE(flight.isInFlight("k"));
  std::thread second([&] {
    secondResult = flight.run("k", [&] {
      secondStarted = true;
      secondGate.waitOpen();
      return 2;
    });
  });
  ASSERT_TRUE(eventually([&] { return secondStarted.load(); }));
  firstGate.open();
  first.join();
  EXPECT_EQ(firstResult, 1);
  EXPECT_TRUE(flight.isInFlight("k"));
  secondGate.open();
  second.join();
  EXPECT_EQ(secondResult, 2);
  EXPECT_FALSE(flight.isInFlight("k"));
}

TEST(SingleFlightTest, InvalidateAllLeavesRunsToFinish) {
  SingleFlight<int, int> flight;
  Gate gate;
  std::atomic<int> started{0};
  std::vector<int> results(3, 0);
  std::vector<std::thread> starters;
  for (int key = 0; key < 3; ++key) {
    starters.emplace_back([&, key] {
      results[static_cast<std::size_t>(key)] = flight.run(key, [&, key] {
        ++started;
        gate.waitOpen();
        return key * 10;
      });
    });
  }
  ASSERT_TRUE(eventually([&] { return started == 3; }));
  // A caller that joined before the invalidation still gets the old run's result.
  int joinedResult = -1;
  std::thread joiner([&] { joinedResult = flight.run(2, [] { return -2; }); });
  ASSERT_TRUE(eventually([&] { return flight.joinedCount(2) == 1; }));
  flight.invalidate();
  EXPECT_EQ(flight.inFlightCount(), 0u);
  gate.open();
  for (auto& starter : starters) starter.join();
  joiner.join();
  EXPECT_EQ(results, (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(joinedResult, 20);
  EXPECT_EQ(flight.inFlightCount(), 0u);
}

TEST(SingleFlightTest, VoidRuns) {
  SingleFlight<std::string, void> flight;
  int runs = 0;
  flight.run("x", [&] { ++runs; });
  EXPECT_THROW(flight.run("x", [] { throw std::logic_error("bad"); }), std::logic_error);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(flight.inFlightCount(), 0u);
}

}  // namespace
}  // namespace tw
