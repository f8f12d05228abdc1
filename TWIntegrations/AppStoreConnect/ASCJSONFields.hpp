#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

// Strict readers of record fields: a missing key or null gives nothing, a value of another kind
// throws JSONDecodeError naming the key. Writers leave absent values out.
struct ASCJSONFields {
  ASCJSONFields() = delete;

  static const JSONValue* present(const JSONValue& object, std::string_view key) {
    const JSONValue* value = object[key];
    return value == nullptr || value->isNull() ? nullptr : value;
  }
  static std::optional<std::string> text(const JSONValue& object, std::string_view key) {
    const JSONValue* value = present(object, key);
    if (value == nullptr) return std::nullopt;
    if (const std::string* s = value->stringPointer()) return *s;
    throw JSONDecodeError("\"" + std::string(key) + "\" is not a text");
  }
  static std::string requiredText(const JSONValue& object, std::string_view key) {
    auto value = text(object, key);
    if (!value) throw JSONDecodeError("\"" + std::string(key) + "\" is missing");
    return *value;
  }
  static std::optional<bool> flag(const JSONValue& object, std::string_view key) {
    const JSONValue* value = present(object, key);
    if (value == nullptr) return std::nullopt;
    if (auto b = value->boolValue()) return b;
    throw JSONDecodeError("\"" + std::string(key) + "\" is not true or false");
  }
  static std::optional<Instant> instant(const JSONValue& object, std::string_view key) {
    const JSONValue* value = present(object, key);
    if (value == nullptr) return std::nullopt;
    return ISODate::decodeJSON(*value);
  }
  static const JSONValue::Array* array(const JSONValue& object, std::string_view key) {
    const JSONValue* value = present(object, key);
    if (value == nullptr) return nullptr;
    if (const JSONValue::Array* a = value->arrayValue()) return a;
    throw JSONDecodeError("\"" + std::string(key) + "\" is not an array");
  }
  static std::vector<std::string> texts(const JSONValue& object, std::string_view key) {
    std::vector<std::string> out;
    if (const JSONValue::Array* a = array(object, key)) {
      for (const JSONValue& element : *a) {
        const std::string* s = element.stringPointer();
        if (s == nullptr) throw JSONDecodeError("\"" + std::string(key) + "\" holds a value that is not a text");
        out.push_back(*s);
      }
    }
    return out;
  }
  static void requireObject(const JSONValue& value, std::string_view what) {
    if (value.objectValue() == nullptr) throw JSONDecodeError(std::string(what) + " is not an object");
  }

  static void put(JSONValue& object, const char* key, const std::optional<std::string>& value) {
    if (value) object.set(key, *value);
  }
  static void put(JSONValue& object, const char* key, const std::optional<bool>& value) {
    if (value) object.set(key, *value);
  }
  static void put(JSONValue& object, const char* key, const std::optional<Instant>& value) {
    if (value) object.set(key, ISODate::encodeJSON(*value));
  }
};

}  // namespace tw
