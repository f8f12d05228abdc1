#include "agent-protocol/WireJSON.hpp"

#include <cmath>
#include <utility>
#include <vector>

namespace tw {

namespace {

// Walks the tree without recursion; false as soon as a level beyond `maxDepth` or a non-finite
// number is seen. `depthOut` receives the deepest level reached.
bool walk(const JSONValue& root, int maxDepth, bool checkNumbers, int& depthOut) {
  std::vector<std::pair<const JSONValue*, int>> stack;
  stack.emplace_back(&root, 0);
  depthOut = 0;
  while (!stack.empty()) {
    auto [value, level] = stack.back();
    stack.pop_back();
    switch (value->kind()) {
      case JSONValue::Kind::Double: {
        if (checkNumbers) {
          auto number = value->doubleValue();
          if (!number || !std::isfinite(*number)) return false;
        }
        break;
      }
      case JSONValue::Kind::Array: {
        int inner = level + 1;
        if (inner > depthOut) depthOut = inner;
        if (inner > maxDepth) return false;
        for (const auto& element : *value->arrayValue()) stack.emplace_back(&element, inner);
        break;
      }
      case JSONValue::Kind::Object: {
        int inner = level + 1;
        if (inner > depthOut) depthOut = inner;
        if (inner > maxDepth) return false;
        for (const auto& [key, member] : *value->objectValue()) stack.emplace_back(&member, inner);
        break;
      }
      default:
        break;
    }
  }
  return true;
}

}  // namespace

int WireJSON::depth(const JSONValue& value, int stopAbove) {
  int reached = 0;
  walk(value, stopAbove, false, reached);
  return reached;
}

bool WireJSON::isEncodable(const JSONValue& value) {
  int reached = 0;
  return walk(value, JSONValue::kMaxDepth, true, reached);
}

std::optional<std::string> WireJSON::encode(const JSONValue& value) {
  if (!isEncodable(value)) return std::nullopt;
  try {
    return value.encoded(false);
  } catch (...) {
    return std::nullopt;
  }
}

std::string WireJSON::encodeOrEmptyObject(const JSONValue& value) {
  auto text = encode(value);
  return text ? std::move(*text) : std::string("{}");
}

std::optional<JSONValue> WireJSON::parse(std::string_view text) {
  try {
    return JSONValue::parse(text);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tw
