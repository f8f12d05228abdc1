#include "TWDomain/Competitors/CompetitorRecords.hpp"

namespace tw {

namespace {

std::string_view addedByText(CompetitorItem::AddedBy addedBy) {
  return addedBy == CompetitorItem::AddedBy::suggested ? "suggested" : "user";
}

std::string requiredItemText(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value || !value->stringPointer()) throw std::invalid_argument("\"" + std::string(key) + "\" must be a string");
  return *value->stringPointer();
}

}  // namespace

std::string_view toString(CompetitorStoreKind kind) { return kind == CompetitorStoreKind::play ? "play" : "apple"; }

std::optional<CompetitorStoreKind> competitorStoreKindFromString(std::string_view text) {
  if (text == "apple") return CompetitorStoreKind::apple;
  if (text == "play") return CompetitorStoreKind::play;
  return std::nullopt;
}

JSONValue CompetitorItem::toJSON() const {
  return JSONValue::object({{"store", std::string(toString(store))},
                            {"id", id},
                            {"name", name},
                            {"added_by", std::string(addedByText(addedBy))},
                            {"pinned", pinned}});
}

CompetitorItem CompetitorItem::fromJSON(const JSONValue& json) {
  if (!json.objectValue()) throw std::invalid_argument("a competitor must be an object");
  CompetitorItem item;
  const std::string store = requiredItemText(json, "store");
  const auto kind = competitorStoreKindFromString(store);
  if (!kind) throw std::invalid_argument("\"store\" must be \"apple\" or \"play\", not \"" + store + "\"");
  item.store = *kind;
  item.id = requiredItemText(json, "id");
  item.name = requiredItemText(json, "name");
  const JSONValue* addedBy = json["added_by"] ? json["added_by"] : json["addedBy"];
  if (addedBy && !addedBy->isNull()) {
    const std::string* text = addedBy->stringPointer();
    if (!text || (*text != "user" && *text != "suggested"))
      throw std::invalid_argument("\"added_by\" must be \"user\" or \"suggested\"");
    item.addedBy = *text == "suggested" ? AddedBy::suggested : AddedBy::user;
  }
  if (const JSONValue* pinned = json["pinned"]; pinned && !pinned->isNull()) {
    if (!pinned->boolValue()) throw std::invalid_argument("\"pinned\" must be true or false");
    item.pinned = *pinned->boolValue();
  }
  return item;
}

JSONValue CompetitorListResponse::toJSON() const {
  JSONValue::Array items;
  for (const auto& item : competitors) {
    items.push_back(JSONValue::object({{"store", std::string(toString(item.store))},
                                       {"id", item.id},
                                       {"name", item.name},
                                       {"addedBy", std::string(addedByText(item.addedBy))},
                                       {"pinned", item.pinned}}));
  }
  return JSONValue::object({{"appId", appId},
                            {"country", country},
                            {"lang", lang},
                            {"category", category ? JSONValue(*category) : JSONValue()},
                            {"competitors", JSONValue(std::move(items))}});
}

}  // namespace tw
