#include <cmath>

#include "agent-protocol/CLIGrammar.hpp"
#include "agent-protocol/NumberText.hpp"
#include "agent-protocol/UnicodeText.hpp"
#include "agent-protocol/WireJSON.hpp"

namespace tw {

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

std::string_view trimmedSpacesAndTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

JSONValue CLIGrammar::coerce(std::string_view text, const SchemaProperty& property, std::string_view flag) {
  switch (property.type.kind) {
    case SchemaType::Kind::string:
      return JSONValue(text);
    case SchemaType::Kind::integer: {
      auto value = NumberText::parseInteger(text);
      if (!value) throw ParseError::invalidValue(std::string(flag), "expected an integer");
      return JSONValue(static_cast<long long>(*value));
    }
    case SchemaType::Kind::number: {
      auto value = NumberText::parseDouble(text);
      if (!value || !std::isfinite(*value)) throw ParseError::invalidValue(std::string(flag), "expected a finite number");
      if (text.find('.') == std::string_view::npos && std::trunc(*value) == *value && *value >= -kTwoTo63 &&
          *value < kTwoTo63) {
        return JSONValue(static_cast<long long>(*value));
      }
      return JSONValue(*value);
    }
    case SchemaType::Kind::boolean: {
      std::string lower = UnicodeText::lowercased(text);
      if (lower == "true" || lower == "1" || lower == "yes" || lower == "y") return JSONValue(true);
      if (lower == "false" || lower == "0" || lower == "no" || lower == "n") return JSONValue(false);
      throw ParseError::invalidValue(std::string(flag), "expected true/false");
    }
    case SchemaType::Kind::object: {
      auto value = WireJSON::parse(text);
      if (!value || value->kind() != JSONValue::Kind::Object) {
        throw ParseError::invalidValue(std::string(flag), "expected a JSON object");
      }
      return std::move(*value);
    }
    case SchemaType::Kind::array:
      return JSONValue(coerceList(text, property, flag));
  }
  return JSONValue(text);
}

std::vector<JSONValue> CLIGrammar::coerceList(std::string_view text, const SchemaProperty& property,
                                              std::string_view flag) {
  if (!property.type.isArray()) return {};
  const SchemaType::ArrayItem item = property.type.item;
  if (item == SchemaType::ArrayItem::object) {
    auto value = WireJSON::parse(text);
    if (!value) throw ParseError::invalidValue(std::string(flag), "expected JSON");
    if (const JSONValue::Array* elements = value->arrayValue(); value->kind() == JSONValue::Kind::Array && elements) {
      return *elements;
    }
    return {std::move(*value)};
  }
  if (!text.empty() && text.front() == '[') {
    if (auto value = WireJSON::parse(text); value && value->kind() == JSONValue::Kind::Array) {
      return *value->arrayValue();
    }
  }
  std::vector<JSONValue> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    if (piece.empty()) continue;
    piece = trimmedSpacesAndTabs(piece);
    switch (item) {
      case SchemaType::ArrayItem::string:
        items.emplace_back(piece);
        break;
      case SchemaType::ArrayItem::integer: {
        auto value = NumberText::parseInteger(piece);
        if (!value) throw ParseError::invalidValue(std::string(flag), "expected integers");
        items.emplace_back(static_cast<long long>(*value));
        break;
      }
      case SchemaType::ArrayItem::number: {
        // JSON text cannot carry inf or nan: refuse them here rather than send a broken request.
        auto value = NumberText::parseDouble(piece);
        if (!value || !std::isfinite(*value)) throw ParseError::invalidValue(std::string(flag), "expected numbers");
        items.emplace_back(*value);
        break;
      }
      case SchemaType::ArrayItem::boolean: {
        std::string lower = UnicodeText::lowercased(piece);
        items.emplace_back(lower == "true" || lower == "1" || lower == "yes");
        break;
      }
      case SchemaType::ArrayItem::object:
        break;
    }
  }
  return items;
}

}  // namespace tw
