#include "Tidewell/Container/ContextHooks.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "TWCore/TWLog.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw::ContextHooks {

std::optional<std::string> ascKeyPath(const ConfigSnapshotBox& snapshot) {
  auto config = snapshot.get();
  if (!config) return std::nullopt;
  return P8Keystore::resolveKeyPath(config->apple.ascApiKeyJsonGlob);
}

std::vector<PlayUnansweredReview> unansweredPlayReviews(PlayClient& play, const std::string& packageName) {
  return play.listUnansweredReviews(packageName, unansweredReviewLimit);
}

std::vector<AscCustomerReview> unansweredAscReviews(const ASCClient& asc, const std::string& bundleId) {
  return asc.listUnansweredReviews(bundleId, unansweredReviewLimit);
}

std::vector<std::pair<std::string, std::string>> attentionApps(const ServiceWiring::AppListing& listing) {
  std::vector<std::pair<std::string, std::string>> apps;
  apps.reserve(listing.apps.size());
  for (const auto& app : listing.apps) apps.emplace_back(app.id, app.name);
  return apps;
}

SkillPrompt buildSkillPrompt(const PromptBuild& build, std::string_view feature, const std::string& appId,
                             const std::map<std::string, std::string>& parameters, const std::string& locale) {
  try {
    return build(std::string(feature), appId, parameters,
                 locale.empty() ? std::nullopt : std::optional<std::string>(locale));
  } catch (const std::exception& error) {
    // The services show the missing skill themselves; the reason only goes to the log.
    TWLog::logger("app-services")->warn("prompt for {} of {} could not be built: {}", feature, appId, error.what());
    return {};
  }
}

void sleepSeconds(double seconds, std::stop_token stop) {
  if (!(seconds > 0)) return;
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
}

}  // namespace tw::ContextHooks
