#include "TWDomain/Handoffs/ReviewInboxItem.hpp"

#include <cmath>

namespace tw {

namespace {

// Absent or null: no value; text: kept; anything else breaks the item.
bool readInboxOptionalText(const JSONValue* value, std::optional<std::string>& into) {
  if (!value || value->isNull()) return true;
  if (!value->stringPointer()) return false;
  into = *value->stringPointer();
  return true;
}

}  // namespace

JSONValue ReviewInboxItem::jsonValue() const {
  JSONValue::Array drafts;
  for (const auto& variation : variations) drafts.emplace_back(variation);
  return JSONValue::object({{"reviewId", reviewId},
                            {"author", author ? JSONValue(*author) : JSONValue()},
                            {"rating", rating ? JSONValue(static_cast<long long>(*rating)) : JSONValue()},
                            {"locale", locale ? JSONValue(*locale) : JSONValue()},
                            {"body", body},
                            {"variations", JSONValue(std::move(drafts))}});
}

std::optional<ReviewInboxItem> ReviewInboxItem::fromInboxJSON(const JSONValue& json) {
  if (!json.objectValue()) return std::nullopt;
  ReviewInboxItem item;
  const JSONValue* id = json["reviewId"];
  const JSONValue* body = json["body"];
  if (!id || !id->stringPointer() || id->stringPointer()->empty() || !body || !body->stringPointer()) return std::nullopt;
  item.reviewId = *id->stringPointer();
  item.body = *body->stringPointer();
  if (const JSONValue* rating = json["rating"]; rating && !rating->isNull()) {
    const std::optional<double> number = rating->doubleValue();
    if (!number || *number != std::floor(*number) || *number < 1 || *number > 5) return std::nullopt;
    item.rating = static_cast<std::int64_t>(*number);
  }
  if (!readInboxOptionalText(json["author"], item.author) || !readInboxOptionalText(json["locale"], item.locale)) return std::nullopt;
  if (const JSONValue* variations = json["variations"]; variations && !variations->isNull()) {
    const JSONValue::Array* list = variations->arrayValue();
    if (!list) return std::nullopt;
    for (const auto& element : *list) {
      if (!element.stringPointer()) return std::nullopt;
      item.variations.push_back(*element.stringPointer());
    }
  }
  return item;
}

}  // namespace tw
