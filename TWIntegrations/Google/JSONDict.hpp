#pragma once
#include "TWCore/JSONValue.hpp"

namespace tw {

// One JSON object handed on as it came (an iTunes result, for instance).
struct JSONDict {
  JSONValue value = JSONValue(JSONValue::Object{});

  bool operator==(const JSONDict&) const = default;
};

}  // namespace tw
