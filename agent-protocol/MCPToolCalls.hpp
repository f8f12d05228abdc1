#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "agent-protocol/JSONRPCCodec.hpp"
#include "agent-protocol/NumberText.hpp"
#include "agent-protocol/ToolDescriptor.hpp"

namespace tw::MCP {

// A cursor is the decimal offset of a page; none, or a valid non-negative offset, else throws
// JSONRPCError -32602 "Invalid params: invalid cursor".
std::int64_t cursorOffset(const std::optional<std::string>& cursor);

template <class Element>
struct Page {
  std::vector<Element> items;
  std::optional<std::string> nextCursor;
};

// One page of a list; the next cursor is present while elements remain.
template <class Element>
Page<Element> page(const std::vector<Element>& list, const std::optional<std::string>& cursor,
                   std::int64_t pageSize) {
  std::int64_t offset = cursorOffset(cursor);
  Page<Element> result;
  auto count = static_cast<std::int64_t>(list.size());
  if (offset >= count) return result;
  std::int64_t end = pageSize > count - offset ? count : offset + pageSize;
  result.items.assign(list.begin() + offset, list.begin() + end);
  if (end < count) result.nextCursor = NumberText::integer(end);
  return result;
}

JSONValue toolsListResult(const std::vector<ToolDescriptor>& tools, const std::optional<std::string>& nextCursor);

struct ToolCallParams {
  std::string name;
  JSONValue arguments = JSONValue::object();
  std::optional<JSONValue> progressToken;

  // Throws JSONRPCError -32602 for a missing name or arguments that are not an object.
  static ToolCallParams fromParams(const std::optional<JSONValue>& params);
  JSONValue jsonValue() const;
  bool operator==(const ToolCallParams&) const = default;
};

// The tools/call result: the value once as JSON text and once as structured content. MCP
// requires structured content to be an object, so any other value travels there as
// {"value": value}; the text keeps the value itself.
JSONValue callToolResult(const JSONValue& value, bool isError);
// The same result with the value encoded once: the text block, the size of the structured
// content and the response frame all come from the one encoding.
struct EncodedToolResult {
  std::string text;  // the value's compact JSON, "{}" when it cannot be written
  bool isError = false;
  // Whether the structured content is {"value": value} (a value that is not an object).
  bool wrapped = false;
  // The nesting depth of the structured content, which decides whether a frame can carry it.
  int structuredDepth = 0;

  static EncodedToolResult of(const JSONValue& value, bool isError);
  // The size in bytes of the structured content's compact JSON.
  std::size_t structuredBytes() const;
  // The structured content's compact JSON.
  std::string structuredText() const;
  // The bytes of the JSON-RPC response carrying this result: what JSONRPCCodec::encode writes
  // for the response with callToolResult's value ("{}" when the frame would nest too deeply).
  std::string responseFrame(const JSONRPCID& id) const;
};
bool isErrorResult(const JSONValue& result);
// The value a call result carries (structured content, unwrapped again, or the parsed text).
std::optional<JSONValue> callToolPayload(const JSONValue& result);

}  // namespace tw::MCP
