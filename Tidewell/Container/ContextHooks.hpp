#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteRecords.hpp"
#include "TWIntegrations/GooglePlay/PlayRecords.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw {

class ASCClient;
class PlayClient;

// The function objects of the review, competitor, attention and hand-off services. The ones
// ServiceWiring already has are used from there: resolveAppRoot, competitorDefaults,
// portfolioRoot, googleEmail; the review sweep's apps are AnalyticsHooks::sweepProjects.
namespace ContextHooks {

// ascKeyPath of the review sweep, from the snapshot: the configured key pattern resolved to one
// key file; none without a configuration or a match.
std::optional<std::string> ascKeyPath(const ConfigSnapshotBox& snapshot);

// The unanswered reviews the review sweep asks each store for.
inline constexpr int unansweredReviewLimit = 100;
std::vector<PlayUnansweredReview> unansweredPlayReviews(PlayClient& play, const std::string& packageName);
std::vector<AscCustomerReview> unansweredAscReviews(const ASCClient& asc, const std::string& bundleId);

// AttentionService's scanApps: (id, name) of every listed app, in order.
std::vector<std::pair<std::string, std::string>> attentionApps(const ServiceWiring::AppListing& listing);

// The skill prompts of the batch review and competitor services.
inline constexpr std::string_view reviewInboxFeature = "cs_review_inbox";
inline constexpr std::string_view competitorFeature = "competitor_analysis";

struct SkillPrompt {
  std::string prompt;
  bool skillAvailable = false;
  bool operator==(const SkillPrompt&) const = default;
};
// The prompt builder over the shipped skills: feature key, app id, parameters, locale.
using PromptBuild = std::function<SkillPrompt(const std::string& feature, const std::string& appId,
                                              const std::map<std::string, std::string>& parameters,
                                              const std::optional<std::string>& locale)>;
// buildPrompt: an empty locale means none; a failing builder gives an empty prompt and false.
SkillPrompt buildSkillPrompt(const PromptBuild& build, std::string_view feature, const std::string& appId,
                             const std::map<std::string, std::string>& parameters, const std::string& locale);

// The batch service's sleep: waits the given seconds, or less when the token is stopped.
void sleepSeconds(double seconds, std::stop_token stop = {});

// rankedApps of the hand-off service: the aggregates collected afresh, their ranked apps each
// turned into JSON, one array in rank order (an empty array when nothing ranks).
template <class Collect, class Ranked, class EntryJSON>
JSONValue rankedAppsJSON(const Collect& collect, const Ranked& ranked, const EntryJSON& entryJSON) {
  const auto aggregates = collect();
  JSONValue::Array entries;
  for (const auto& entry : ranked(aggregates)) entries.push_back(entryJSON(entry));
  return JSONValue(std::move(entries));
}

}  // namespace ContextHooks
}  // namespace tw
