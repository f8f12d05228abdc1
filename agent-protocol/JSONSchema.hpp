#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

// The JSON type an argument must have; arrays carry their item type (no arrays of arrays).
struct SchemaType {
  enum class Kind { array, string, integer, number, boolean, object };
  enum class ArrayItem { string, integer, number, boolean, object };

  Kind kind = Kind::string;
  ArrayItem item = ArrayItem::string;  // read only for arrays

  static SchemaType arrayOf(ArrayItem item) { return {Kind::array, item}; }
  static SchemaType string() { return {Kind::string}; }
  static SchemaType integer() { return {Kind::integer}; }
  static SchemaType number() { return {Kind::number}; }
  static SchemaType boolean() { return {Kind::boolean}; }
  static SchemaType object() { return {Kind::object}; }

  bool isArray() const { return kind == Kind::array; }
  // "array" for every array type, otherwise the case's word.
  std::string typeName() const;

  bool operator==(const SchemaType& other) const {
    return kind == other.kind && (kind != Kind::array || item == other.item);
  }
};

std::string toString(SchemaType::ArrayItem item);
std::optional<SchemaType::ArrayItem> arrayItemFromString(std::string_view text);

struct SchemaProperty {
  std::string name;
  SchemaType type;
  std::string description;
  bool required = false;
  std::optional<std::vector<std::string>> enumValues;
  std::optional<JSONValue> defaultValue;
  std::optional<JSONValue> example;
  std::optional<double> minimum;
  std::optional<double> maximum;

  // The property's published JSON Schema object.
  JSONValue jsonSchema() const;
  // Reads a published property schema back; empty when "type" is missing or unknown.
  static std::optional<SchemaProperty> fromJSONSchema(std::string name, const JSONValue& schema,
                                                      bool required);

  bool operator==(const SchemaProperty&) const = default;
};

struct SchemaIssue {
  std::string field;
  std::string message;
  std::string text() const { return field + ": " + message; }
  bool operator==(const SchemaIssue&) const = default;
};

// A tool's input schema: its properties in declaration order.
struct JSONSchema {
  std::vector<SchemaProperty> properties;

  static JSONSchema empty() { return {}; }

  const SchemaProperty* property(std::string_view name) const;
  std::vector<std::string> requiredNames() const;
  // The published input schema.
  JSONValue jsonValue() const;
  // Reads a published input schema back. Objects carry no member order, so the properties come
  // back with the required ones first (in "required" order), then the rest by name.
  static JSONSchema fromJSON(const JSONValue& schema);

  // Checks a call's arguments; empty means valid. Reports only, never changes the arguments.
  std::vector<SchemaIssue> validate(const JSONValue& arguments) const;
  // Checks one present, non-null argument value; at most one issue.
  static std::vector<SchemaIssue> check(const JSONValue& value, const SchemaProperty& property);

  bool operator==(const JSONSchema&) const = default;
};

}  // namespace tw
