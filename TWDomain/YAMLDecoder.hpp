#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "TWCore/JSONValue.hpp"

namespace tw {

// Invalid YAML, or a document too deep or too large to map.
class YAMLError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads YAML (libyaml) into the JSON value tree. Plain scalars are resolved like the YAML core
// schema: null ("", "~", "null"), booleans ("true", "False", ...), integers (decimal, 0x, 0o) and
// floats ("1.5", ".inf", ".nan"); quoted scalars stay texts. Mapping keys become their scalar
// text. Aliases are expanded, within a bound on the size of the result.
struct YAMLDecoder {
  static constexpr int maxDepth = 512;
  static constexpr std::size_t maxNodes = 200'000;

  // The first document; nothing for an empty stream. Throws YAMLError.
  static std::optional<JSONValue> decode(std::string_view text);
  // How a plain scalar reads.
  static JSONValue resolvePlainScalar(std::string_view text);
};

}  // namespace tw
