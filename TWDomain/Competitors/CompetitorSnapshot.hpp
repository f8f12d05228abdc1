#pragma once
// What the store shows of a tracked competitor: one observed listing state (kept in its history
// file), the latest listing made from it, and a store search result offered as a competitor.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Competitors/CompetitorRecords.hpp"

namespace tw {

struct CompetitorSnapshot {
  std::optional<std::string> firstSeen;
  std::optional<std::string> lastSeen;
  std::optional<std::string> version;
  std::optional<std::string> releaseDate;
  std::optional<double> rating;
  std::optional<std::int64_t> ratingCount;
  std::optional<std::string> releaseNotes;
  std::optional<std::string> description;
  std::vector<std::string> screenshotUrls;
  std::optional<std::string> title;
  std::optional<std::string> seller;
  std::optional<std::string> genre;
  std::optional<std::string> url;
  std::optional<std::string> iconUrl;
  bool operator==(const CompetitorSnapshot&) const = default;

  // All fourteen keys; absent values as null.
  JSONValue toJSON() const;
  // Every key optional; throws std::invalid_argument for a value of the wrong type.
  static CompetitorSnapshot fromJSON(const JSONValue& json);
};

struct CompetitorListing {
  CompetitorStoreKind store = CompetitorStoreKind::apple;
  std::string id;
  std::string name;
  std::optional<std::string> seller;
  std::optional<std::string> genre;
  std::optional<std::string> version;
  std::optional<double> rating;
  std::optional<std::int64_t> ratingCount;
  std::optional<std::string> releaseDate;
  std::optional<std::string> releaseNotes;
  std::optional<std::string> url;
  std::optional<std::string> iconUrl;
  std::optional<std::string> lastChecked;
  bool operator==(const CompetitorListing&) const = default;
  // Thirteen snake_case keys, absent values as null.
  JSONValue jsonValue() const;
};

struct CompetitorSuggestion {
  CompetitorStoreKind store = CompetitorStoreKind::apple;
  std::string id;
  std::string name;
  std::optional<std::string> seller;
  std::optional<std::string> genre;
  std::optional<double> rating;
  std::optional<std::string> iconUrl;
  bool operator==(const CompetitorSuggestion&) const = default;
  // The field names as keys, absent values as null.
  JSONValue toJSON() const;
};

}  // namespace tw
