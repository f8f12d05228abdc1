#pragma once
// A JSON value that keeps object members in the order they were read or added, so a document
// that is read, edited at one key and written back keeps every other member where it was.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

class OrderedJSON {
 public:
  using Pair = std::pair<std::string, OrderedJSON>;
  using Object = std::vector<Pair>;
  using Array = std::vector<OrderedJSON>;
  enum class Kind { object, array, string, integer, real, boolean, null };

  struct ParseError : std::exception {
    explicit ParseError(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
  };

  // Deeper documents are refused before any recursive walk.
  static constexpr int kMaxDepth = 512;

  OrderedJSON() = default;  // null
  OrderedJSON(std::nullptr_t) {}
  OrderedJSON(bool value) : storage_(value) {}
  OrderedJSON(int value) : storage_(static_cast<std::int64_t>(value)) {}
  OrderedJSON(std::int64_t value) : storage_(value) {}
  OrderedJSON(double value) : storage_(value) {}
  OrderedJSON(const char* value) : storage_(std::string(value)) {}
  OrderedJSON(std::string value) : storage_(std::move(value)) {}
  OrderedJSON(Array value) : storage_(std::move(value)) {}
  OrderedJSON(Object value) : storage_(std::move(value)) {}
  static OrderedJSON object(Object pairs = {}) { return OrderedJSON(std::move(pairs)); }

  Kind kind() const;
  bool isNull() const { return kind() == Kind::null; }
  const Object* objectPairs() const { return std::get_if<Object>(&storage_); }
  Object* mutableObjectPairs() { return std::get_if<Object>(&storage_); }
  const Array* arrayValue() const { return std::get_if<Array>(&storage_); }
  const std::string* stringValue() const { return std::get_if<std::string>(&storage_); }
  std::optional<bool> boolValue() const;
  std::optional<std::int64_t> intValue() const;
  std::optional<double> doubleValue() const;  // a real only

  // The first pair with this key; none when absent or not an object.
  const OrderedJSON* value(std::string_view key) const;
  // Replaces the first pair with this key in place or appends one; none removes the first pair.
  // Any case but an object is left unchanged.
  void setValue(std::optional<OrderedJSON> value, std::string_view key);

  // Throws ParseError with the messages callers put into their own texts.
  static OrderedJSON parse(std::string_view text);
  // Two-space layout, members in stored order, no trailing line feed.
  std::string serialized() const;
  // The same layout for people to read: whole doubles below 1e16 without a fraction ("3", not
  // "3.0"), other doubles in their shortest round-trip form, non-finite ones as null.
  std::string prettyText() const;
  void write(std::string& into, int indent) const;
  static std::string quoted(std::string_view text);

  // The shared (unordered) JSON tree; objects with duplicate keys keep the later pair.
  JSONValue jsonValue() const;
  // Objects arrive with their keys in ascending order, as the shared tree holds them.
  static OrderedJSON fromJSONValue(const JSONValue& value);

  friend bool operator==(const OrderedJSON& a, const OrderedJSON& b);
  friend void PrintTo(const OrderedJSON& value, std::ostream* out);

 private:
  enum class DoubleStyle { keepFraction, wholeBare };
  void write(std::string& into, int indent, DoubleStyle doubles) const;

  std::variant<std::monostate, bool, std::int64_t, double, std::string, Array, Object> storage_;
};

}  // namespace tw
