#pragma once
// The competitor list records: one tracked competitor, an app's list with its lookup country,
// language and category, and the list as the service answers it.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

enum class CompetitorStoreKind { apple, play };
std::string_view toString(CompetitorStoreKind kind);
std::optional<CompetitorStoreKind> competitorStoreKindFromString(std::string_view text);

struct CompetitorItem {
  enum class AddedBy { user, suggested };
  CompetitorStoreKind store = CompetitorStoreKind::apple;
  std::string id;
  std::string name;
  AddedBy addedBy = AddedBy::user;
  bool pinned = false;
  bool operator==(const CompetitorItem&) const = default;

  // The five keys of the list file.
  JSONValue toJSON() const;
  // store, id and name required; "added_by" (or an agent's "addedBy") and "pinned" optional;
  // other keys ignored. Throws std::invalid_argument naming what is wrong.
  static CompetitorItem fromJSON(const JSONValue& json);
};

struct CompetitorConfig {
  std::vector<CompetitorItem> competitors;
  std::optional<std::string> country;
  std::optional<std::string> lang;
  std::optional<std::string> category;
  bool operator==(const CompetitorConfig&) const = default;
};

using SaveCompetitorsRequest = CompetitorConfig;

struct CompetitorListResponse {
  std::string appId;
  std::string country;
  std::string lang;
  std::optional<std::string> category;
  std::vector<CompetitorItem> competitors;
  bool operator==(const CompetitorListResponse&) const = default;
  // The agents' form: appId, country, lang, category, competitors (store, id, name, addedBy, pinned).
  JSONValue toJSON() const;
};

}  // namespace tw
