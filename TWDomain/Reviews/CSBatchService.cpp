#include "TWDomain/Reviews/CSBatchService.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWLog.hpp"

namespace tw {

namespace {

TWLog::Logger csBatchLog() { return TWLog::logger("Tidewell", "cs-batch"); }

}  // namespace

BatchFetchResult CSBatchService::fetchOne(const std::string& appId, const std::string& platform) const {
  try {
    const std::filesystem::path root = deps.resolveAppRoot(appId);
    return {appId, true, deps.fetchForApp(root, platform), std::nullopt};
  } catch (const std::exception& error) {
    return {appId, false, 0, std::string(error.what())};
  }
}

std::vector<BatchFetchResult> CSBatchService::fetchBatch(const std::vector<std::string>& appIds,
                                                         const std::string& platform) const {
  std::vector<BatchFetchResult> results(appIds.size());
  std::atomic<std::size_t> next{0};
  {
    std::vector<std::jthread> workers;
    for (std::size_t worker = 0; worker < std::min(parallelFetches, appIds.size()); ++worker)
      workers.emplace_back([&] {
        for (std::size_t index = next++; index < appIds.size(); index = next++)
          results[index] = fetchOne(appIds[index], platform);
      });
  }
  return results;
}

BatchDraftResult CSBatchService::draftOne(const std::string& appId) const {
  std::filesystem::path root;
  try {
    root = deps.resolveAppRoot(appId);
  } catch (const std::exception& error) {
    csBatchLog()->error("cs_batch: draft failed for {}: {}", appId, error.what());
    return {appId, false, std::string(error.what())};
  }
  const std::string applicationId =
      (deps.readApplicationId ? deps.readApplicationId(root) : std::nullopt).value_or("");
  PromptText prompt;
  try {
    if (deps.buildPrompt) prompt = deps.buildPrompt(appId, root, applicationId);
  } catch (const std::exception&) {
    prompt = {};
  }
  if (!prompt.skillAvailable)
    return {appId, false,
            TW_L("/kel-app-store-review-reply is missing from the bundled skills — reinstall ", "Batch drafting") +
                std::string(Brand::displayName)};
  try {
    if (!deps.injectPrompt) throw std::runtime_error("no agent session can take the prompt");
    deps.injectPrompt(appId, root, prompt.prompt);
  } catch (const std::exception& error) {
    csBatchLog()->error("cs_batch: draft failed for {}: {}", appId, error.what());
    return {appId, false, std::string(error.what())};
  }
  return {appId, true, std::nullopt};
}

std::vector<std::vector<std::string>> CSBatchService::batches(const std::vector<std::string>& appIds) {
  std::vector<std::vector<std::string>> calls;
  for (std::size_t start = 0; start < appIds.size(); start += maxBatch) {
    const std::size_t end = std::min(appIds.size(), start + maxBatch);
    calls.emplace_back(appIds.begin() + static_cast<std::ptrdiff_t>(start),
                       appIds.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return calls;
}

std::vector<BatchDraftResult> CSBatchService::draftBatch(const std::vector<std::string>& appIds,
                                                         std::stop_token stop) const {
  std::vector<BatchDraftResult> results;
  for (const std::string& appId : appIds) {
    if (stop.stop_requested()) break;
    if (deps.sessionCapacity != 0 && results.size() >= deps.sessionCapacity) {
      results.push_back({appId, false,
                         TW_L("Not drafted: at most ", "Batch drafting") + std::to_string(deps.sessionCapacity) +
                             TW_L(" agent sessions run at once, and another would end a drafting one. Draft this app "
                                  "once those finish.",
                                  "Batch drafting")});
      continue;
    }
    results.push_back(draftOne(appId));
    if (deps.sleep) deps.sleep(pauseBetweenApps, stop);
  }
  return results;
}

}  // namespace tw
