#pragma once
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

// Lenient readers of App Store Connect answers: a body that is empty, not JSON or not an object
// reads as an empty object, and a member of another kind reads as absent.
struct ASCLenientJSON {
  ASCLenientJSON() = delete;

  static JSONValue topLevel(std::string_view body) {
    try {
      JSONValue value = JSONValue::parse(body);
      if (value.objectValue() != nullptr) return value;
    } catch (const JSONParseError&) {
    }
    return JSONValue(JSONValue::Object{});
  }

  // A list of objects; a member of another kind, or a list holding anything but objects, is empty.
  static std::vector<JSONValue> objects(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object[key];
    const JSONValue::Array* array = member == nullptr ? nullptr : member->arrayValue();
    if (array == nullptr) return {};
    for (const JSONValue& element : *array)
      if (element.objectValue() == nullptr) return {};
    return *array;
  }

  static const JSONValue& object(const JSONValue& object, std::string_view key) {
    static const JSONValue empty{JSONValue::Object{}};
    const JSONValue* member = object[key];
    return member != nullptr && member->objectValue() != nullptr ? *member : empty;
  }

  static std::optional<std::string> text(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object[key];
    if (member == nullptr || member->stringPointer() == nullptr) return std::nullopt;
    return *member->stringPointer();
  }

  static std::optional<Instant> instant(const JSONValue& object, std::string_view key) {
    auto value = text(object, key);
    return value ? ISODate::parse(*value) : std::nullopt;
  }

  // A text as it stands, a whole number in decimal, a boolean as "true"/"false", anything else
  // (null included) as compact JSON.
  static std::string rendered(const JSONValue& value) {
    if (const std::string* s = value.stringPointer()) return *s;
    if (auto b = value.boolValue()) return *b ? "true" : "false";
    if (value.kind() == JSONValue::Kind::Int) {
      char buffer[24];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *value.intValue());
      return std::string(buffer, end);
    }
    try {
      return value.encoded(false);
    } catch (const JSONEncodeError&) {
      return {};
    }
  }

  static bool isSuccess(std::int64_t status) { return status >= 200 && status <= 299; }
};

}  // namespace tw
