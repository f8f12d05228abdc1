#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Tidewell/Container/GitStatusCache.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

// A git reader whose reads wait until the test lets them finish, one read at a time per path.
class HeldReads {
 public:
  GitStatus read(const std::string& path) {
    std::unique_lock lock(mutex_);
    started_.push_back(path);
    const int number = ++reads_[path];
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ || finished_[path] < allowed_[path]; });
    ++finished_[path];
    GitStatus status;
    status.state = GitStatus::State::ok;
    status.branch = path + "#" + std::to_string(number);
    if (auto root = repoRoots.find(path); root != repoRoots.end()) status.repoRoot = root->second;
    return status;
  }
  void letFinish(const std::string& path) {
    std::lock_guard lock(mutex_);
    ++allowed_[path];
    changed_.notify_all();
  }
  void openAll() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits (up to a generous bound) until this many reads have started.
  bool waitForStarts(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return started_.size() >= count; });
  }
  std::vector<std::string> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  int reads(const std::string& path) {
    std::lock_guard lock(mutex_);
    return reads_[path];
  }

  std::map<std::string, std::string> repoRoots;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  std::map<std::string, int> reads_, finished_, allowed_;
  bool open_ = false;
};

class GitStatusCacheTest : public ::testing::Test {
 protected:
  GitStatusCache makeCache() {
    GitStatusCache::Deps deps;
    deps.read = [this](const std::string& path) { return reads.read(path); };
    deps.now = [this] { return now; };
    return GitStatusCache(deps);
  }
  static bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000 && !condition(); ++i) std::this_thread::sleep_for(10ms);
    return condition();
  }

  HeldReads reads;
  GitStatusCache::Clock::time_point now{};
};

TEST_F(GitStatusCacheTest, TenPathsAtOnceRunThreeAndTheOthersGetFreedSlotsInArrivalOrder) {
  GitStatusCache cache = makeCache();
  std::vector<std::jthread> callers;
  for (int i = 0; i < 10; ++i) {
    callers.emplace_back([&cache, i] { cache.status("/p" + std::to_string(i), false); });
    // One arrival at a time, so that the order of the waiters is known.
    ASSERT_TRUE(eventually([&] { return reads.started().size() + cache.readsWaiting() == std::size_t(i + 1); }));
  }
  EXPECT_EQ(reads.started(), (std::vector<std::string>{"/p0", "/p1", "/p2"}));
  EXPECT_EQ(cache.readsRunning(), 3);
  EXPECT_EQ(cache.readsWaiting(), 7u);

  reads.letFinish("/p1");
  ASSERT_TRUE(reads.waitForStarts(4));
  reads.letFinish("/p0");
  ASSERT_TRUE(reads.waitForStarts(5));
  EXPECT_EQ(reads.started(), (std::vector<std::string>{"/p0", "/p1", "/p2", "/p3", "/p4"}));
  EXPECT_EQ(cache.readsRunning(), 3);

  reads.openAll();
  callers.clear();
  EXPECT_EQ(cache.readsRunning(), 0);
  EXPECT_EQ(cache.readsWaiting(), 0u);
}

TEST_F(GitStatusCacheTest, CallersOfOnePathShareOneReadAndAFreshEntryAnswersUntilTwentySeconds) {
  GitStatusCache cache = makeCache();
  GitStatus first, second;
  std::jthread a([&] { first = cache.status("/repo", false); });
  ASSERT_TRUE(reads.waitForStarts(1));
  std::jthread b([&] { second = cache.status("/repo", false); });
  reads.letFinish("/repo");
  a.join();
  b.join();
  EXPECT_EQ(reads.reads("/repo"), 1);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.branch, "/repo#1");

  reads.openAll();
  now += 19900ms;
  EXPECT_EQ(cache.fresh("/repo")->branch, "/repo#1");
  EXPECT_EQ(cache.status("/repo", false).branch, "/repo#1");
  now += 100ms;
  EXPECT_EQ(cache.fresh("/repo"), std::nullopt);
  EXPECT_EQ(cache.fresh("/elsewhere"), std::nullopt);
  EXPECT_EQ(cache.status("/repo", false).branch, "/repo#2");
  EXPECT_EQ(reads.reads("/repo"), 2);
}

TEST_F(GitStatusCacheTest, AForcedReadTakesOverAndOnlyItFillsTheCache) {
  GitStatusCache cache = makeCache();
  GitStatus older, forced;
  std::jthread a([&] { older = cache.status("/repo", false); });
  ASSERT_TRUE(reads.waitForStarts(1));
  std::jthread b([&] { forced = cache.status("/repo", true); });
  ASSERT_TRUE(reads.waitForStarts(2));

  reads.letFinish("/repo");  // whichever read takes it first
  reads.letFinish("/repo");
  a.join();
  b.join();
  EXPECT_NE(older.branch, forced.branch);
  EXPECT_EQ(cache.cached("/repo"), forced);
}

TEST_F(GitStatusCacheTest, InvalidatingARootDropsItsEntriesAndTheReadsInsideItButNotASibling) {
  reads.repoRoots = {{"/work/r", "/work/r"}, {"/work/r/packages/x", "/work/r"}, {"/elsewhere", "/work/r"},
                     {"/work/r2", "/work/r2"}};
  GitStatusCache cache = makeCache();
  reads.letFinish("/elsewhere");
  reads.letFinish("/unrelated");
  cache.status("/elsewhere", false);
  cache.status("/unrelated", false);

  GitStatus dropped;
  std::vector<std::jthread> running;
  running.emplace_back([&] { dropped = cache.status("/work/r", false); });
  running.emplace_back([&] { cache.status("/work/r/packages/x", false); });
  running.emplace_back([&] { cache.status("/work/r2", false); });
  ASSERT_TRUE(reads.waitForStarts(5));

  cache.invalidate("/work/r");
  EXPECT_EQ(cache.cached("/elsewhere"), std::nullopt);
  EXPECT_NE(cache.cached("/unrelated"), std::nullopt);

  reads.openAll();
  running.clear();
  EXPECT_EQ(dropped.branch, "/work/r#1");  // the caller still has its answer
  EXPECT_EQ(cache.cached("/work/r"), std::nullopt);
  EXPECT_EQ(cache.cached("/work/r/packages/x"), std::nullopt);
  EXPECT_NE(cache.cached("/work/r2"), std::nullopt);
}

}  // namespace
}  // namespace tw::testing
