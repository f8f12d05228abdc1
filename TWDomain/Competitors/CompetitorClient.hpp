#pragma once
// Brings competitors' public store listings in through injected store functions, keeps a short
// history of listing snapshots per competitor on disk, and answers listings from it. Store
// failures become log lines, empty results or the degraded flag; they never reach the caller.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Competitors/CompetitorSnapshot.hpp"

namespace tw {

class CompetitorClient {
 public:
  struct Deps {
    std::filesystem::path cacheDir;
    std::function<bool()> playScrapingEnabled;
    std::function<std::map<std::string, CompetitorSnapshot>(const std::vector<std::string>& ids,
                                                            const std::string& country)>
        fetchAppleBatch;
    std::function<std::vector<CompetitorSuggestion>(const std::string& term, const std::string& country,
                                                    std::int64_t limit)>
        searchApple;
    std::function<std::optional<JSONValue>(const std::string& bundleId, const std::string& country)> fetchAppleByBundle;
    // Optional: without them no Google Play listing is fetched or searched.
    std::function<std::optional<CompetitorSnapshot>(const std::string& id, const std::string& lang,
                                                    const std::string& country)>
        fetchPlayOne;
    std::function<std::vector<CompetitorSuggestion>(const std::string& term, const std::string& lang,
                                                    const std::string& country, std::int64_t limit)>
        searchPlay;
    std::function<Instant()> now;
  };

  struct Listings {
    std::vector<CompetitorListing> listings;
    bool degraded = false;
  };
  struct Suggestions {
    std::vector<CompetitorSuggestion> suggestions;
    bool degraded = false;
  };

  static constexpr std::chrono::seconds staleAfter{21600};
  static constexpr std::size_t maxSnapshots = 24;

  explicit CompetitorClient(Deps deps) : deps_(std::move(deps)) {}

  // Oldest first; empty when there is no usable file. Never fails.
  std::vector<CompetitorSnapshot> readSidecar(CompetitorStoreKind store, const std::string& id) const;
  std::vector<CompetitorSnapshot> history(CompetitorStoreKind store, const std::string& id) const {
    return readSidecar(store, id);
  }
  // Throws the containment, folder or write error.
  void writeSidecar(CompetitorStoreKind store, const std::string& id,
                    const std::vector<CompetitorSnapshot>& snapshots) const;
  // Merges one fetched snapshot into the history; a failed save is logged.
  void record(CompetitorStoreKind store, const std::string& id, const CompetitorSnapshot& snapshot,
              const std::string& now) const;

  std::vector<CompetitorListing> cachedListings(const std::vector<CompetitorItem>& items) const;
  Listings refresh(const std::vector<CompetitorItem>& items, const std::string& country, const std::string& lang,
                   bool force) const;
  Suggestions search(const std::string& term, const std::string& country, const std::string& lang, bool includePlay,
                     std::int64_t limit) const;
  std::optional<JSONValue> lookupOwnApp(const std::string& bundleId, const std::string& country) const;

  static bool sameContent(const CompetitorSnapshot& oldSnapshot, const CompetitorSnapshot& newSnapshot);
  static CompetitorSnapshot snapshotFromITunes(const JSONValue& result);
  static std::map<std::string, CompetitorSnapshot> snapshotsByTrackId(const std::vector<JSONValue>& results);
  static std::optional<CompetitorSuggestion> suggestionFromITunes(const JSONValue& result);
  static CompetitorListing listing(const CompetitorItem& item, const CompetitorSnapshot& snapshot,
                                   const std::optional<std::string>& lastChecked);

 private:
  std::filesystem::path sidecarPath(CompetitorStoreKind store, const std::string& id) const;
  bool isDue(const std::vector<CompetitorSnapshot>& history, bool force) const;

  Deps deps_;
  // One read-merge-write of a history file at a time.
  mutable std::mutex fileMutex_;
};

}  // namespace tw
