#include "TWDomain/Assets/StoreAssetOnly.hpp"

#include <charconv>

namespace tw {

namespace {

std::optional<std::int64_t> decimalText(const std::string& text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool isPresent(const JSONValue* value) { return value && !value->isNull(); }

}  // namespace

std::vector<std::string> StoreAssetOnly::parse(const JSONValue* value) {
  if (!isPresent(value)) return {};
  const JSONValue::Object* object = value->objectValue();
  if (!object) return {"only must be an object like {slot, index, locale}"};
  std::vector<std::string> problems;
  for (const auto& [key, member] : *object) {
    if (key != "slot" && key != "index" && key != "locale")
      problems.push_back("only." + key + " is not a field \u2014 use slot, index or locale");
  }
  if (const JSONValue* slot = (*value)["slot"]; isPresent(slot) && !slot->stringValue()) {
    bool allStrings = slot->arrayValue() != nullptr;
    if (allStrings)
      for (const JSONValue& entry : *slot->arrayValue()) allStrings = allStrings && entry.stringValue().has_value();
    if (!allStrings) problems.push_back("only.slot must be a slot name or a list of slot names");
  }
  if (const JSONValue* index = (*value)["index"]; isPresent(index) && !index->intValue()) {
    const auto text = index->stringValue();
    if (!text || !decimalText(*text)) problems.push_back("only.index must be a 1-based number");
  }
  if (const JSONValue* locale = (*value)["locale"]; isPresent(locale) && !locale->stringValue())
    problems.push_back("only.locale must be a locale code");
  if (problems.empty()) {
    const auto filter = fromJSON(value);
    if (!filter || (!filter->slots && !filter->index && !filter->locale))
      problems.push_back("only names nothing \u2014 set slot, index or locale (or leave only out for a full render)");
  }
  return problems;
}

std::optional<StoreAssetOnly> StoreAssetOnly::fromJSON(const JSONValue* value) {
  if (!value || !value->objectValue()) return std::nullopt;
  StoreAssetOnly filter;
  if (const JSONValue* slot = (*value)["slot"]) {
    if (auto text = slot->stringValue()) {
      filter.slots = std::vector<std::string>{*text};
    } else if (const auto* array = slot->arrayValue()) {
      filter.slots.emplace();
      for (const JSONValue& entry : *array)
        if (auto name = entry.stringValue()) filter.slots->push_back(*name);
    }
  }
  if (const JSONValue* index = (*value)["index"]) {
    if (auto number = index->intValue()) {
      filter.index = number;
    } else if (auto text = index->stringValue()) {
      filter.index = decimalText(*text);
    }
  }
  if (const JSONValue* locale = (*value)["locale"]) filter.locale = locale->stringValue();
  return filter;
}

}  // namespace tw
