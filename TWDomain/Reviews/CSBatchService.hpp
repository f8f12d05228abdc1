#pragma once
// Review work over several apps at once: fetching and staging each app's review inbox (four
// apps at a time), and handing the review-inbox prompt to each app's agent session in turn.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tw {

struct BatchFetchResult {
  std::string appId;
  bool ok = false;
  std::int64_t pendingCount = 0;
  std::optional<std::string> error;
  bool operator==(const BatchFetchResult&) const = default;
};

struct BatchDraftResult {
  std::string appId;
  bool ok = false;
  std::optional<std::string> error;
  bool operator==(const BatchDraftResult&) const = default;
};

struct CSBatchService {
  struct PromptText {
    std::string prompt;
    bool skillAvailable = false;
  };
  struct Deps {
    std::function<std::filesystem::path(const std::string& appId)> resolveAppRoot;
    std::function<std::int64_t(const std::filesystem::path& root, const std::string& platform)> fetchForApp;
    std::function<std::optional<std::string>(const std::filesystem::path& root)> readApplicationId;
    std::function<PromptText(const std::string& appId, const std::filesystem::path& root,
                             const std::string& applicationId)>
        buildPrompt;
    std::function<void(const std::string& appId, const std::filesystem::path& root, const std::string& prompt)>
        injectPrompt;
    // Ends early, without failing, when `stop` is requested.
    std::function<void(double seconds, std::stop_token stop)> sleep;
    // How many agent sessions can live at once (0: no limit). A drafting run never starts more:
    // the next session would end the least recently used one, another app's drafting mid-turn.
    std::size_t sessionCapacity = 0;
  };

  static constexpr std::size_t maxBatch = 200;
  static constexpr std::size_t parallelFetches = 4;
  static constexpr double pauseBetweenApps = 0.25;

  Deps deps;

  static bool isValidBatchSize(const std::vector<std::string>& appIds) {
    return !appIds.empty() && appIds.size() <= maxBatch;
  }
  // One result per app id, in their order. Never fails.
  std::vector<BatchFetchResult> fetchBatch(const std::vector<std::string>& appIds, const std::string& platform) const;
  // Callers holding more ids than one call takes: the ids in calls of at most maxBatch, in order.
  static std::vector<std::vector<std::string>> batches(const std::vector<std::string>& appIds);
  // The apps one after another; a stop request ends the batch before the next app. Apps past the
  // session capacity are not handed over and say so. Never fails.
  std::vector<BatchDraftResult> draftBatch(const std::vector<std::string>& appIds, std::stop_token stop = {}) const;

  BatchFetchResult fetchOne(const std::string& appId, const std::string& platform) const;
  BatchDraftResult draftOne(const std::string& appId) const;
};

}  // namespace tw
