// Batch review work: a fetch pool of four that keeps the batch's order, and drafting one app
// after another with a pause, stopping between apps when asked.
#include "TWDomain/Reviews/CSBatchService.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace tw {
namespace {

CSBatchService serviceKnowing(std::vector<std::string> known) {
  CSBatchService service;
  service.deps.resolveAppRoot = [known](const std::string& appId) {
    if (std::find(known.begin(), known.end(), appId) == known.end())
      throw std::runtime_error("unknown app id: " + appId);
    return std::filesystem::path("/portfolio") / appId;
  };
  return service;
}

TEST(CSBatchServiceTest, FetchRunsAtMostFourAtOnceAndKeepsTheOrder) {
  EXPECT_FALSE(CSBatchService::isValidBatchSize({}));
  EXPECT_TRUE(CSBatchService::isValidBatchSize(std::vector<std::string>(200, "a")));
  EXPECT_FALSE(CSBatchService::isValidBatchSize(std::vector<std::string>(201, "a")));

  CSBatchService service = serviceKnowing({"a1", "a2", "a3", "a4", "a5", "a6"});
  std::atomic<int> running{0}, highest{0};
  service.deps.fetchForApp = [&](const std::filesystem::path& root, const std::string& platform) -> std::int64_t {
    EXPECT_EQ(platform, "ios");
    const int now = ++running;
    for (int seen = highest; now > seen && !highest.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::yield();
    --running;
    return root.filename().string() == "a6" ? 6 : 1;
  };
  const auto results = service.fetchBatch({"a1", "a2", "a3", "ghost", "a4", "a5", "a6"}, "ios");
  EXPECT_LE(highest.load(), 4);
  ASSERT_EQ(results.size(), 7u);
  EXPECT_EQ(results[3], (BatchFetchResult{"ghost", false, 0, "unknown app id: ghost"}));
  EXPECT_EQ(results[6], (BatchFetchResult{"a6", true, 6, std::nullopt}));
}

TEST(CSBatchServiceTest, DraftHandsPromptsOverInTurnAndStopsBetweenApps) {
  CSBatchService service = serviceKnowing({"a1", "a2", "a3"});
  service.deps.readApplicationId = [](const std::filesystem::path&) { return std::nullopt; };
  std::vector<std::string> applicationIds, injected;
  double paused = 0;
  std::stop_source stop;
  service.deps.buildPrompt = [&](const std::string& appId, const std::filesystem::path&, const std::string& pkg) {
    applicationIds.push_back(pkg);
    return CSBatchService::PromptText{"reply to " + appId, true};
  };
  service.deps.injectPrompt = [&](const std::string& appId, const std::filesystem::path&, const std::string& prompt) {
    if (appId == "a2") {
      stop.request_stop();
      throw std::runtime_error("no live claude session for a2");
    }
    injected.push_back(prompt);
  };
  service.deps.sleep = [&](double seconds, std::stop_token) { paused += seconds; };

  const auto results = service.draftBatch({"a1", "a2", "a3"}, stop.get_token());
  ASSERT_EQ(results.size(), 2u) << "stopped while the second app was handled";
  EXPECT_TRUE(results[0].ok);
  EXPECT_EQ(results[1].error, "no live claude session for a2");
  EXPECT_EQ(injected, (std::vector<std::string>{"reply to a1"}));
  EXPECT_EQ(applicationIds, (std::vector<std::string>{"", ""}));
  EXPECT_DOUBLE_EQ(paused, 0.5);

  service.deps.buildPrompt = [](const std::string&, const std::filesystem::path&, const std::string&) {
    return CSBatchService::PromptText{};
  };
  const auto missing = service.draftBatch({"a3"});
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].error, "/kel-app-store-review-reply is missing from the bundled skills — reinstall Tidewell");
}

TEST(CSBatchServiceTest, DraftingNeverEndsOneOfItsOwnSessionsAndLongListsSplit) {
  std::vector<std::string> ids;
  for (int index = 1; index <= 9; ++index) ids.push_back("a" + std::to_string(index));
  CSBatchService service = serviceKnowing(ids);
  service.deps.buildPrompt = [](const std::string& appId, const std::filesystem::path&, const std::string&) {
    return CSBatchService::PromptText{"reply to " + appId, true};
  };
  // A registry of eight that ends its least recently used session to start a ninth.
  std::vector<std::string> live, ended;
  service.deps.injectPrompt = [&](const std::string& appId, const std::filesystem::path&, const std::string&) {
    if (live.size() == 8) {
      ended.push_back(live.front());
      live.erase(live.begin());
    }
    live.push_back(appId);
  };
  service.deps.sessionCapacity = 8;

  const auto results = service.draftBatch(ids);
  ASSERT_EQ(results.size(), 9u);
  EXPECT_TRUE(ended.empty()) << ended.front();
  for (std::size_t index = 0; index < 8; ++index) EXPECT_TRUE(results[index].ok) << index;
  EXPECT_FALSE(results[8].ok);
  EXPECT_EQ(results[8].error, "Not drafted: at most 8 agent sessions run at once, and another would end a drafting "
                              "one. Draft this app once those finish.");

  const auto calls = CSBatchService::batches(std::vector<std::string>(401, "x"));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].size(), 200u);
  EXPECT_EQ(calls[2].size(), 1u);
  for (const auto& call : calls) EXPECT_TRUE(CSBatchService::isValidBatchSize(call));
  EXPECT_TRUE(CSBatchService::batches({}).empty());
}

}  // namespace
}  // namespace tw
