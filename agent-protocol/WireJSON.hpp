#pragma once
#include <optional>
#include <string>

#include "TWCore/JSONValue.hpp"

namespace tw {

// The compact JSON text that goes on the agent socket. The JSON writer would turn NaN and
// infinity into null and recurses without bound, so a value is first walked iteratively and
// refused when it holds a non-finite number or nests deeper than JSONValue::kMaxDepth.
struct WireJSON {
  // Nesting depth of a value: 0 for a scalar, 1 for a flat array or object.
  static int depth(const JSONValue& value, int stopAbove = JSONValue::kMaxDepth);
  static bool isEncodable(const JSONValue& value);
  // Compact, keys sorted, "/" unescaped; empty when the value cannot be written faithfully.
  static std::optional<std::string> encode(const JSONValue& value);
  // As `encode`, with "{}" in place of a value that cannot be written.
  static std::string encodeOrEmptyObject(const JSONValue& value);
  // Parses JSON text (a top-level scalar allowed); empty on malformed or too deeply nested text.
  static std::optional<JSONValue> parse(std::string_view text);
};

}  // namespace tw
