#include "TWDomain/Competitors/CompetitorClient.hpp"

#include <algorithm>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWCore/PythonRound.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

TWLog::Logger competitorsLog() { return TWLog::logger("Tidewell", "competitors"); }

std::optional<std::string> itunesText(const JSONValue& result, const char* key) {
  const JSONValue* value = result[key];
  return value ? value->stringValue() : std::nullopt;
}

std::optional<double> itunesNumber(const JSONValue& result, const char* key) {
  const JSONValue* value = result[key];
  return value ? value->doubleValue() : std::nullopt;
}

std::optional<std::string> itunesTrackId(const JSONValue& result) {
  const JSONValue* value = result["trackId"];
  const std::optional<std::int64_t> id = value ? value->intValue() : std::nullopt;
  if (!id) return std::nullopt;
  return std::to_string(*id);
}

std::optional<std::string> itunesIcon(const JSONValue& result) {
  if (auto large = itunesText(result, "artworkUrl512")) return large;
  return itunesText(result, "artworkUrl100");
}

}  // namespace

// ---- Mapping store results ----

CompetitorSnapshot CompetitorClient::snapshotFromITunes(const JSONValue& result) {
  CompetitorSnapshot snapshot;
  snapshot.version = itunesText(result, "version");
  if (const JSONValue* released = result["currentVersionReleaseDate"]; released && !released->isNull()) {
    const std::string text = released->stringValue() ? *released->stringValue() : released->encoded();
    if (!text.empty()) snapshot.releaseDate = text.substr(0, 10);
  }
  snapshot.rating = itunesNumber(result, "averageUserRating");
  if (const JSONValue* count = result["userRatingCount"]) {
    if (auto number = count->doubleValue()) snapshot.ratingCount = static_cast<std::int64_t>(*number);
  }
  snapshot.releaseNotes = itunesText(result, "releaseNotes");
  snapshot.description = itunesText(result, "description");
  if (const JSONValue* screenshots = result["screenshotUrls"]; screenshots && screenshots->arrayValue()) {
    std::vector<std::string> addresses;
    bool allText = true;
    for (const JSONValue& address : *screenshots->arrayValue()) {
      if (!address.stringValue()) {
        allText = false;
        break;
      }
      addresses.push_back(*address.stringValue());
    }
    if (allText) snapshot.screenshotUrls = std::move(addresses);
  }
  snapshot.title = itunesText(result, "trackName");
  snapshot.seller = itunesText(result, "sellerName");
  snapshot.genre = itunesText(result, "primaryGenreName");
  snapshot.url = itunesText(result, "trackViewUrl");
  snapshot.iconUrl = itunesIcon(result);
  return snapshot;
}

std::map<std::string, CompetitorSnapshot> CompetitorClient::snapshotsByTrackId(const std::vector<JSONValue>& results) {
  std::map<std::string, CompetitorSnapshot> byId;
  for (const JSONValue& result : results)
    if (auto id = itunesTrackId(result)) byId[*id] = snapshotFromITunes(result);
  return byId;
}

std::optional<CompetitorSuggestion> CompetitorClient::suggestionFromITunes(const JSONValue& result) {
  const std::optional<std::string> id = itunesTrackId(result);
  if (!id) return std::nullopt;
  return CompetitorSuggestion{CompetitorStoreKind::apple,         *id,
                              itunesText(result, "trackName").value_or(""), itunesText(result, "sellerName"),
                              itunesText(result, "primaryGenreName"), itunesNumber(result, "averageUserRating"),
                              itunesIcon(result)};
}

CompetitorListing CompetitorClient::listing(const CompetitorItem& item, const CompetitorSnapshot& snapshot,
                                            const std::optional<std::string>& lastChecked) {
  return {item.store,          item.id,           snapshot.title.value_or(item.name), snapshot.seller,
          snapshot.genre,      snapshot.version,  snapshot.rating,                    snapshot.ratingCount,
          snapshot.releaseDate, snapshot.releaseNotes, snapshot.url,                  snapshot.iconUrl,
          lastChecked};
}

bool CompetitorClient::sameContent(const CompetitorSnapshot& oldSnapshot, const CompetitorSnapshot& newSnapshot) {
  if (oldSnapshot.version.value_or("") != newSnapshot.version.value_or("")) return false;
  if (oldSnapshot.releaseNotes.value_or("") != newSnapshot.releaseNotes.value_or("")) return false;
  if (oldSnapshot.description.value_or("") != newSnapshot.description.value_or("")) return false;
  if (oldSnapshot.screenshotUrls.size() != newSnapshot.screenshotUrls.size()) return false;
  if (oldSnapshot.rating.has_value() != newSnapshot.rating.has_value()) return false;
  return !oldSnapshot.rating ||
         PythonRound::round(*oldSnapshot.rating, 1) == PythonRound::round(*newSnapshot.rating, 1);
}

// ---- History files ----

fs::path CompetitorClient::sidecarPath(CompetitorStoreKind store, const std::string& id) const {
  std::string fileId = id;
  std::replace(fileId.begin(), fileId.end(), '/', '_');
  return PathContainment::resolve(deps_.cacheDir, deps_.cacheDir / std::string(toString(store)) / (fileId + ".json"),
                                  "path escapes allowed root");
}

std::vector<CompetitorSnapshot> CompetitorClient::readSidecar(CompetitorStoreKind store, const std::string& id) const {
  std::vector<CompetitorSnapshot> snapshots;
  std::optional<std::string> bytes;
  try {
    bytes = ProjectText::readBytes(sidecarPath(store, id));
  } catch (const std::exception&) {
    return snapshots;
  }
  if (!bytes) return snapshots;
  JSONValue document;
  try {
    document = JSONValue::parse(*bytes);
  } catch (const std::exception&) {
    return snapshots;
  }
  const JSONValue* list = document.objectValue() ? document["snapshots"] : nullptr;
  if (!list || !list->arrayValue()) return snapshots;
  for (const JSONValue& entry : *list->arrayValue()) {
    try {
      snapshots.push_back(CompetitorSnapshot::fromJSON(entry));
    } catch (const std::exception&) {
      // A damaged entry is skipped; the others stay.
    }
  }
  return snapshots;
}

void CompetitorClient::writeSidecar(CompetitorStoreKind store, const std::string& id,
                                    const std::vector<CompetitorSnapshot>& snapshots) const {
  const fs::path path = sidecarPath(store, id);
  fs::create_directories(path.parent_path());
  JSONValue::Array list;
  for (const CompetitorSnapshot& snapshot : snapshots) list.push_back(snapshot.toJSON());
  const JSONValue sidecar =
      JSONValue::object({{"id", id}, {"snapshots", JSONValue(std::move(list))}, {"store", std::string(toString(store))}});
  AtomicFile::write(sidecar.encoded(true), path);
}

void CompetitorClient::record(CompetitorStoreKind store, const std::string& id, const CompetitorSnapshot& snapshot,
                              const std::string& now) const {
  std::lock_guard lock(fileMutex_);
  std::vector<CompetitorSnapshot> history = readSidecar(store, id);
  if (!history.empty() && sameContent(history.back(), snapshot)) {
    history.back().lastSeen = now;
  } else {
    CompetitorSnapshot seen = snapshot;
    seen.firstSeen = now;
    seen.lastSeen = now;
    history.push_back(std::move(seen));
    if (history.size() > maxSnapshots) history.erase(history.begin(), history.end() - maxSnapshots);
  }
  try {
    writeSidecar(store, id, history);
  } catch (const std::exception& error) {
    competitorsLog()->error("competitor sidecar write failed: {}", error.what());
  }
}

// ---- Listings ----

bool CompetitorClient::isDue(const std::vector<CompetitorSnapshot>& history, bool force) const {
  if (force || history.empty()) return true;
  const CompetitorSnapshot& newest = history.back();
  const std::optional<std::string> seen = newest.lastSeen ? newest.lastSeen : newest.firstSeen;
  if (!seen || seen->empty()) return true;
  const std::optional<Instant> at = ISODate::parse(*seen);
  if (!at) return true;
  return deps_.now() - *at >= staleAfter;
}

std::vector<CompetitorListing> CompetitorClient::cachedListings(const std::vector<CompetitorItem>& items) const {
  std::vector<CompetitorListing> listings;
  for (const CompetitorItem& item : items) {
    const std::vector<CompetitorSnapshot> history = readSidecar(item.store, item.id);
    if (!history.empty()) listings.push_back(listing(item, history.back(), history.back().lastSeen));
  }
  return listings;
}

CompetitorClient::Listings CompetitorClient::refresh(const std::vector<CompetitorItem>& items,
                                                     const std::string& country, const std::string& lang,
                                                     bool force) const {
  const std::string stamp = ISODate::string(deps_.now());
  const bool playEnabled = deps_.playScrapingEnabled && deps_.playScrapingEnabled();
  Listings result;

  std::vector<std::string> dueApple;
  bool anyPlay = false;
  for (const CompetitorItem& item : items) {
    if (item.store == CompetitorStoreKind::play) {
      anyPlay = true;
    } else if (isDue(readSidecar(item.store, item.id), force)) {
      dueApple.push_back(item.id);
    }
  }

  std::map<std::string, CompetitorSnapshot> freshApple;
  if (!dueApple.empty()) {
    try {
      if (!deps_.fetchAppleBatch) throw std::runtime_error("no App Store lookup");
      freshApple = deps_.fetchAppleBatch(dueApple, country);
      for (const auto& [id, snapshot] : freshApple) record(CompetitorStoreKind::apple, id, snapshot, stamp);
    } catch (const std::exception& error) {
      competitorsLog()->error("apple batch lookup failed: {}", error.what());
      freshApple.clear();
    }
  }

  std::map<std::string, CompetitorSnapshot> freshPlay;
  if (!playEnabled) {
    result.degraded = anyPlay;
  } else {
    for (const CompetitorItem& item : items) {
      if (item.store != CompetitorStoreKind::play || !isDue(readSidecar(item.store, item.id), force)) continue;
      if (!deps_.fetchPlayOne) {
        result.degraded = true;
        continue;
      }
      try {
        const std::optional<CompetitorSnapshot> snapshot = deps_.fetchPlayOne(item.id, lang, country);
        if (!snapshot) {
          result.degraded = true;
          continue;
        }
        record(CompetitorStoreKind::play, item.id, *snapshot, stamp);
        freshPlay[item.id] = *snapshot;
      } catch (const std::exception& error) {
        competitorsLog()->error("play scrape failed for {}: {}", item.id, error.what());
        result.degraded = true;
      }
    }
  }

  for (const CompetitorItem& item : items) {
    const auto& fresh = item.store == CompetitorStoreKind::play ? freshPlay : freshApple;
    if (const auto found = fresh.find(item.id); found != fresh.end()) {
      result.listings.push_back(listing(item, found->second, stamp));
      continue;
    }
    const std::vector<CompetitorSnapshot> history = readSidecar(item.store, item.id);
    if (!history.empty()) result.listings.push_back(listing(item, history.back(), history.back().lastSeen));
  }
  return result;
}

CompetitorClient::Suggestions CompetitorClient::search(const std::string& term, const std::string& country,
                                                       const std::string& lang, bool includePlay,
                                                       std::int64_t limit) const {
  Suggestions result;
  try {
    if (deps_.searchApple) result.suggestions = deps_.searchApple(term, country, limit);
  } catch (const std::exception& error) {
    competitorsLog()->error("apple search failed: {}", error.what());
    result.suggestions.clear();
  }
  if (includePlay && deps_.playScrapingEnabled && deps_.playScrapingEnabled() && deps_.searchPlay) {
    try {
      std::vector<CompetitorSuggestion> play = deps_.searchPlay(term, lang, country, limit);
      result.suggestions.insert(result.suggestions.end(), play.begin(), play.end());
    } catch (const std::exception&) {
      result.degraded = true;
    }
    return result;
  }
  result.degraded = includePlay;
  return result;
}

std::optional<JSONValue> CompetitorClient::lookupOwnApp(const std::string& bundleId, const std::string& country) const {
  try {
    return deps_.fetchAppleByBundle ? deps_.fetchAppleByBundle(bundleId, country) : std::nullopt;
  } catch (const std::exception& error) {
    competitorsLog()->error("own-app lookup failed: {}", error.what());
    return std::nullopt;
  }
}

}  // namespace tw
