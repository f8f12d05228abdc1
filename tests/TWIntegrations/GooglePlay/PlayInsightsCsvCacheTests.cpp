#include "TWIntegrations/GooglePlay/PlayInsightsCsvCache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <stdexcept>
#include <set>
#include <thread>

namespace tw {
namespace {

const PlayInsightsCsvCache::Key key{"gs://pubsite_prod_1234567890", PlayInsightsCategory::installs, "com.x", "202501"};

struct CacheRig {
  std::atomic<double> now{1'760'000'000};
  PlayInsightsCsvCache cache{[this] { return now.load(); }};
  std::atomic<int> lists{0};
  std::atomic<int> downloads{0};
  std::vector<GCSBlob> listed = {{"b", "installs_com.x_202501_country.csv"}, {"b", "installs_com.x_202501_overview.csv"}};

  std::optional<std::string> get() {
    return cache.csv(
        key,
        [this](const PlayInsightsCsvCache::Key&) {
          ++lists;
          return listed;
        },
        [this](const GCSBlob& blob) {
          ++downloads;
          return "bytes of " + blob.name;
        });
  }
};

TEST(PlayInsightsCsvCacheTest, ServesTheDownloadForSixHours) {
  CacheRig rig;
  EXPECT_EQ(rig.get(), "bytes of installs_com.x_202501_overview.csv");
  rig.now = rig.now + 21599;
  EXPECT_EQ(rig.get(), "bytes of installs_com.x_202501_overview.csv");
  EXPECT_EQ(rig.lists, 1);
  EXPECT_EQ(rig.downloads, 1);
  rig.now = rig.now + 1;
  rig.get();
  EXPECT_EQ(rig.lists, 2);
  EXPECT_EQ(rig.downloads, 2);
}

TEST(PlayInsightsCsvCacheTest, RemembersAnEmptyListingAsAbsent) {
  CacheRig rig;
  rig.listed.clear();
  EXPECT_EQ(rig.get(), std::nullopt);
  rig.now = rig.now + 3600;
  EXPECT_EQ(rig.get(), std::nullopt);
  EXPECT_EQ(rig.lists, 1);
  EXPECT_EQ(rig.downloads, 0);
}

TEST(PlayInsightsCsvCacheTest, FailuresAreNotRemembered) {
  CacheRig rig;
  auto failingList = [](const PlayInsightsCsvCache::Key&) -> std::vector<GCSBlob> {
    throw PlayInsightsClientError(PlayInsightsClientError::Kind::permission, "HTTP 403 from GCS: denied");
  };
  try {
    rig.cache.csv(key, failingList, [](const GCSBlob&) { return std::string(); });
    FAIL();
  } catch (const PlayInsightsClientError& error) {
    EXPECT_EQ(error.kind(), PlayInsightsClientError::Kind::permission);
  }
  EXPECT_TRUE(rig.get());
  EXPECT_EQ(rig.lists, 1);

  // Keys differ by every field.
  PlayInsightsCsvCache::Key other = key;
  other.category = PlayInsightsCategory::ratings;
  EXPECT_NE(PlayInsightsCsvCache::derivedKey(other), PlayInsightsCsvCache::derivedKey(key));
}

// A list step whose n-th call waits until the test opens gate n.
struct Gates {
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  std::set<int> open;

  std::vector<GCSBlob> list() {
    std::unique_lock lock(mutex);
    const int number = ++calls;
    changed.notify_all();
    changed.wait(lock, [&] { return open.count(number) != 0; });
    return {{"b", "call" + std::to_string(number) + "_overview.csv"}};
  }
  void waitForCalls(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return calls >= count; });
  }
  void release(int number) {
    std::lock_guard lock(mutex);
    open.insert(number);
    changed.notify_all();
  }
};

TEST(PlayInsightsCsvCacheTest, ConcurrentCallersShareOneDownload) {
  PlayInsightsCsvCache cache([] { return 0.0; });
  Gates gates;
  std::atomic<int> downloads{0};
  auto list = [&](const PlayInsightsCsvCache::Key&) { return gates.list(); };
  auto download = [&](const GCSBlob& blob) {
    ++downloads;
    return blob.name;
  };
  std::optional<std::string> first;
  std::optional<std::string> second;
  std::jthread a([&] { first = cache.csv(key, list, download); });
  gates.waitForCalls(1);
  std::jthread b([&] { second = cache.csv(key, list, download); });
  gates.release(1);
  a.join();
  b.join();
  EXPECT_EQ(first, "call1_overview.csv");
  EXPECT_EQ(second, "call1_overview.csv");
  EXPECT_EQ(gates.calls, 1);
  EXPECT_EQ(downloads, 1);
}

TEST(PlayInsightsCsvCacheTest, ADownloadStartedBeforeAClearNeitherStoresNorDisturbsTheNextOne) {
  PlayInsightsCsvCache cache([] { return 0.0; });
  Gates gates;
  auto list = [&](const PlayInsightsCsvCache::Key&) { return gates.list(); };
  auto download = [](const GCSBlob& blob) { return blob.name; };

  std::optional<std::string> early;
  std::optional<std::string> late;
  std::jthread a([&] { early = cache.csv(key, list, download); });
  gates.waitForCalls(1);
  cache.clear();
  std::jthread b([&] { late = cache.csv(key, list, download); });
  gates.waitForCalls(2);  // the clear forgot the running download, so a second one started
  gates.release(1);
  a.join();
  EXPECT_EQ(early, "call1_overview.csv");

  std::optional<std::string> joined;
  std::jthread c([&] { joined = cache.csv(key, list, download); });  // joins the second download
  gates.release(2);
  b.join();
  c.join();
  EXPECT_EQ(late, "call2_overview.csv");
  EXPECT_EQ(joined, "call2_overview.csv");
  EXPECT_EQ(cache.csv(key, list, download), "call2_overview.csv");
  EXPECT_EQ(gates.calls, 2);
}

}  // namespace
}  // namespace tw
