// The competitor-analysis hand-off: what the skill is given and the memo it leaves behind.
#include "TWDomain/Competitors/CompetitorStore.hpp"
#include "TWDomain/Competitors/CompetitorsService.hpp"
#include "TWDomain/Handoffs/CSMarkerStore.hpp"

namespace tw {

namespace fs = std::filesystem;

void CompetitorsService::stageMemoInput(const std::string& appId, const fs::path& project, std::int64_t days) const {
  const CompetitorConfig config = CompetitorStore::read(project);
  JSONValue::Array listings;
  for (const CompetitorListing& listing : deps.client->cachedListings(config.competitors))
    listings.push_back(listing.jsonValue());
  JSONValue::Array changeList;
  for (const CompetitorChange& change : changes(config.competitors, days)) changeList.push_back(change.jsonValue());
  const std::string pkg = (deps.readApplicationId ? deps.readApplicationId(project) : std::nullopt).value_or("");
  const JSONValue::Object input{{"appId", JSONValue(appId)},
                                {"pkg", JSONValue(pkg)},
                                {"competitors", JSONValue(std::move(listings))},
                                {"changes", JSONValue(std::move(changeList))}};
  const CSMarkerStore markers{project};
  // An earlier memo must not pass for the answer to this input.
  markers.clear(CSMarkerKind::competitor);
  markers.stageInput(CSMarkerKind::competitor, "Competitor analysis input", input);
}

CompetitorMemoGenerateResponse CompetitorsService::memoPrompt(const std::string& appId, const fs::path& project) const {
  const std::string pkg = (deps.readApplicationId ? deps.readApplicationId(project) : std::nullopt).value_or("");
  PromptText built;
  try {
    if (deps.buildPrompt) built = deps.buildPrompt(appId, project, pkg);
  } catch (const std::exception&) {
    built = {};
  }
  return {std::string(memoFeature), built.prompt, built.skillAvailable};
}

CompetitorMemoGenerateResponse CompetitorsService::memoGenerate(const std::string& appId, const fs::path& project,
                                                                std::int64_t days) const {
  stageMemoInput(appId, project, days);
  return memoPrompt(appId, project);
}

CompetitorMemoGeneratedResponse CompetitorsService::memoGenerated(const fs::path& project) const {
  std::optional<CSMarker> marker;
  try {
    marker = CSMarkerStore{project}.read(CSMarkerKind::competitor);
  } catch (const std::exception&) {
    marker.reset();
  }
  if (!marker) return {"pending", std::nullopt, {}};
  return {"ready", marker->markdown, marker->metadata};
}

void CompetitorsService::clearMemo(const fs::path& project) const { CSMarkerStore{project}.clear(CSMarkerKind::competitor); }

}  // namespace tw
