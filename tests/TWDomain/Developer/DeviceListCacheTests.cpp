#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "TWDomain/Developer/DeviceListCache.hpp"

namespace tw {
namespace {

FlutterDevice device(const std::string& id) { return {id, id, "android-x64", FlutterDevice::Category::android, false, true}; }

// A fetcher that answers the listing it holds, counting its calls; with `gate` it waits for it.
struct CountingFetcher {
  std::atomic<int> calls{0};
  std::vector<FlutterDevice> listing{device("emulator-5554")};
  std::shared_future<void> gate;

  DeviceListCache::Fetcher fetcher() {
    return [this](const std::string&, std::stop_token stop) {
      ++calls;
      if (gate.valid()) {
        while (gate.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
          if (stop.stop_requested()) return FlutterDevices::FetchResult{{}, std::nullopt, true};
        }
      }
      return FlutterDevices::FetchResult{listing, std::nullopt, false};
    };
  }
};

TEST(DeviceListCacheTest, ServesFreshAnswersAndSharesOneFetch) {
  CountingFetcher fetching;
  std::promise<void> open;
  fetching.gate = open.get_future().share();
  DeviceListCache cache(fetching.fetcher(), 3600, 30);
  auto first = std::async(std::launch::async, [&] { return cache.devices("/p", false); });
  while (fetching.calls == 0) std::this_thread::yield();
  // Joins the running fetch (or, should it come late, finds its fresh answer): never a second fetch.
  auto second = std::async(std::launch::async, [&] { return cache.devices("/p", false); });
  open.set_value();
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(fetching.calls, 1);

  auto cached = cache.devices("/p", false);
  EXPECT_EQ(fetching.calls, 1);
  EXPECT_TRUE(cached.fetchedAt);
  EXPECT_EQ(cache.cachedSnapshot("/p"), cached);
  cache.devices("/p", true);
  EXPECT_EQ(fetching.calls, 2);
  EXPECT_FALSE(cache.cachedSnapshot("/other"));
}

TEST(DeviceListCacheTest, HintsPatchStoredAnswersAndMakeThemStale) {
  CountingFetcher fetching;
  DeviceListCache cache(fetching.fetcher(), 3600, 30);
  cache.devices("/p", false);
  cache.applyHints({{"phone", "Phone", RunDeviceHint::Platform::ios, false}}, {"emulator-5554"});
  auto patched = *cache.cachedSnapshot("/p");
  ASSERT_EQ(patched.devices.size(), 1u);
  EXPECT_EQ(patched.devices[0].id, "phone");
  EXPECT_EQ(patched.devices[0].category, FlutterDevice::Category::ios);
  EXPECT_EQ(patched.provisionalIDs, std::vector<std::string>{"phone"});
  EXPECT_FALSE(patched.fetchedAt);

  // Stale: the next request fetches, and the pending hint stays until flutter lists the device.
  auto refetched = cache.devices("/p", false);
  EXPECT_EQ(fetching.calls, 2);
  ASSERT_EQ(refetched.devices.size(), 2u);
  EXPECT_EQ(refetched.devices[1].id, "phone");
  EXPECT_EQ(refetched.provisionalIDs, std::vector<std::string>{"phone"});
}

TEST(DeviceListCacheTest, ASlowListingAnswersFromTheHintsAlone) {
  CountingFetcher fetching;
  std::promise<void> never;
  fetching.gate = never.get_future().share();
  DeviceListCache cache(fetching.fetcher(), 3600, 0.2);
  cache.applyHints({{"emulator-5556", "Emulator", RunDeviceHint::Platform::android, true}}, {});
  auto answer = cache.devices("/p", false);
  EXPECT_TRUE(answer.timedOut);
  EXPECT_FALSE(answer.fetchedAt);
  EXPECT_EQ(answer.warning, "flutter devices did not answer within 0 s — showing hot-plug hints only");
  ASSERT_EQ(answer.devices.size(), 1u);
  EXPECT_TRUE(answer.devices[0].emulator);
  EXPECT_EQ(answer.provisionalIDs, std::vector<std::string>{"emulator-5556"});
  EXPECT_FALSE(cache.cachedSnapshot("/p"));
}

}  // namespace
}  // namespace tw
