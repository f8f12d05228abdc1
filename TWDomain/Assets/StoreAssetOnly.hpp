#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

// A render filter: some slots, one screen index, one locale, in any combination.
struct StoreAssetOnly {
  std::optional<std::vector<std::string>> slots;
  std::optional<std::int64_t> index;
  std::optional<std::string> locale;

  bool operator==(const StoreAssetOnly&) const = default;

  // What is wrong with a filter value; empty when it is acceptable (absent or null included).
  static std::vector<std::string> parse(const JSONValue* value);
  // The lenient reading; nothing for an absent value or one that is not an object.
  static std::optional<StoreAssetOnly> fromJSON(const JSONValue* value);
};

}  // namespace tw
