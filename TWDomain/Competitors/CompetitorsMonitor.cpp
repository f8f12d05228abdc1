// Competitor suggestions and monitoring: store searches, listings and the changes of a window.
#include <algorithm>
#include <set>

#include "TWCore/Localization.hpp"
#include "TWDomain/Competitors/CompetitorStore.hpp"
#include "TWDomain/Competitors/CompetitorsService.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

JSONValue monitorOptional(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

std::string spacesAndTabsTrimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

JSONValue CompetitorMonitorResponse::toJSON() const {
  const auto number = [](const auto& value) { return value ? JSONValue(*value) : JSONValue(); };
  JSONValue::Array listings;
  for (const CompetitorListing& listing : competitors)
    listings.push_back(JSONValue::object({{"store", std::string(toString(listing.store))},
                                          {"id", listing.id},
                                          {"name", listing.name},
                                          {"seller", monitorOptional(listing.seller)},
                                          {"genre", monitorOptional(listing.genre)},
                                          {"version", monitorOptional(listing.version)},
                                          {"rating", number(listing.rating)},
                                          {"ratingCount", listing.ratingCount
                                                              ? JSONValue(static_cast<long long>(*listing.ratingCount))
                                                              : JSONValue()},
                                          {"releaseDate", monitorOptional(listing.releaseDate)},
                                          {"releaseNotes", monitorOptional(listing.releaseNotes)},
                                          {"url", monitorOptional(listing.url)},
                                          {"iconUrl", monitorOptional(listing.iconUrl)},
                                          {"lastChecked", monitorOptional(listing.lastChecked)}}));
  JSONValue::Array changeList;
  for (const CompetitorChange& change : changes)
    changeList.push_back(JSONValue::object({{"store", std::string(toString(change.store))},
                                            {"id", change.id},
                                            {"name", change.name},
                                            {"changeType", std::string(toString(change.changeType))},
                                            {"fromValue", monitorOptional(change.fromValue)},
                                            {"toValue", monitorOptional(change.toValue)},
                                            {"detectedAt", monitorOptional(change.detectedAt)},
                                            {"summary", monitorOptional(change.summary)},
                                            {"lowSignal", change.lowSignal}}));
  return JSONValue::object({{"status", status},
                            {"appId", appId},
                            {"asOf", monitorOptional(asOf)},
                            {"competitors", JSONValue(std::move(listings))},
                            {"changes", JSONValue(std::move(changeList))},
                            {"detail", monitorOptional(detail)}});
}

JSONValue SuggestResponse::toJSON() const {
  JSONValue::Array list;
  for (const CompetitorSuggestion& suggestion : suggestions) list.push_back(suggestion.toJSON());
  return JSONValue::object(
      {{"status", status}, {"suggestions", JSONValue(std::move(list))}, {"detail", monitorOptional(detail)}});
}

std::vector<CompetitorChange> CompetitorsService::changes(const std::vector<CompetitorItem>& items,
                                                          std::int64_t days) const {
  const Instant now = deps.now ? deps.now() : std::chrono::system_clock::now();
  const auto window = std::chrono::duration_cast<Instant::duration>(
      std::chrono::duration<double>(static_cast<double>(days) * 86400.0));
  const std::string cutoff = ISODate::string(now - window);
  std::vector<CompetitorChange> found;
  for (const CompetitorItem& item : items) {
    const std::vector<CompetitorSnapshot> history = deps.client->readSidecar(item.store, item.id);
    std::vector<CompetitorChange> ofItem = CompetitorAggregate::changes(item.store, item.id, item.name, history, cutoff);
    found.insert(found.end(), ofItem.begin(), ofItem.end());
  }
  std::stable_sort(found.begin(), found.end(), [](const CompetitorChange& a, const CompetitorChange& b) {
    return a.detectedAt.value_or("") > b.detectedAt.value_or("");
  });
  return found;
}

CompetitorMonitorResponse CompetitorsService::monitor(const std::string& appId, const fs::path& project,
                                                      std::int64_t days) const {
  return monitorForcing(appId, project, days, false);
}

CompetitorMonitorResponse CompetitorsService::monitorRefreshing(const std::string& appId, const fs::path& project,
                                                                std::int64_t days) const {
  return monitorForcing(appId, project, days, true);
}

CompetitorMonitorResponse CompetitorsService::monitorForcing(const std::string& appId, const fs::path& project,
                                                             std::int64_t days, bool force) const {
  CompetitorMonitorResponse response;
  response.appId = appId;
  const CompetitorConfig config = CompetitorStore::read(project);
  if (config.competitors.empty()) {
    response.status = "no_competitors";
    return response;
  }
  const auto [country, lang] = countryAndLang(config);
  CompetitorClient::Listings refreshed = deps.client->refresh(config.competitors, country, lang, force);
  response.changes = changes(config.competitors, days);
  response.status = refreshed.degraded ? "degraded" : refreshed.listings.empty() ? "no_data" : "ok";
  response.asOf = ISODate::string(deps.now ? deps.now() : std::chrono::system_clock::now());
  response.competitors = std::move(refreshed.listings);
  return response;
}

SuggestResponse CompetitorsService::suggest(const std::string&, const fs::path& project,
                                            const std::optional<std::string>& term) const {
  const CompetitorConfig config = CompetitorStore::read(project);
  const auto [country, lang] = countryAndLang(config);
  std::string search = term ? spacesAndTabsTrimmed(*term) : std::string();
  if (search.empty() && config.category) search = *config.category;
  if (search.empty()) {
    const std::optional<std::string> bundleId = deps.readIosBundleId ? deps.readIosBundleId(project) : std::nullopt;
    if (bundleId && !bundleId->empty()) {
      if (const std::optional<JSONValue> own = deps.client->lookupOwnApp(*bundleId, country)) {
        const JSONValue* genre = (*own)["primaryGenreName"];
        const JSONValue* track = (*own)["trackName"];
        if (genre && genre->stringValue()) {
          search = *genre->stringValue();
        } else if (track && track->stringValue()) {
          search = *track->stringValue();
        }
      }
    }
  }
  SuggestResponse response;
  if (search.empty()) {
    response.status = "no_category";
    response.detail = TW_L("No search term, category, or App Store listing found — type a search term (e.g. 'qr "
                           "scanner') to find competitors.",
                           "Competitor suggestions");
    return response;
  }
  CompetitorClient::Suggestions found = deps.client->search(search, country, lang, true, suggestionLimit);
  std::set<std::string> tracked;
  for (const CompetitorItem& item : config.competitors) tracked.insert(std::string(toString(item.store)) + "|" + item.id);
  for (CompetitorSuggestion& suggestion : found.suggestions)
    if (!tracked.count(std::string(toString(suggestion.store)) + "|" + suggestion.id))
      response.suggestions.push_back(std::move(suggestion));
  response.status = found.degraded ? "degraded" : "ok";
  return response;
}

}  // namespace tw
