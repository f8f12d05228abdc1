// Result shaping (the size limit and its truncation object) and progress notifications.
#include "TWDomain/Gateway/AgentGateway.hpp"
#include "agent-protocol/MCPToolCalls.hpp"
#include "agent-protocol/UnicodeText.hpp"
#include "agent-protocol/WireJSON.hpp"

namespace tw {

namespace {

// What replaces structured content of `size` bytes over the limit: the head of its text, the hint
// and its small scalar members.
JSONValue truncationObject(const JSONValue& structured, std::string_view text, std::int64_t size, std::int64_t limit) {
  JSONValue::Object truncation{
      {"truncated", JSONValue(true)},
      {"bytes", JSONValue(size)},
      {"limit", JSONValue(limit)},
      {"hint", JSONValue(AgentGateway::truncationHint)},
      {"head", JSONValue(UnicodeText::repairedUTF8(text.substr(0, AgentGateway::truncationHeadBytes)))}};
  if (const JSONValue::Object* members = structured.objectValue()) {
    for (const auto& [key, value] : *members) {
      if (truncation.contains(key)) continue;
      switch (value.kind()) {
        case JSONValue::Kind::Bool:
        case JSONValue::Kind::Int:
        case JSONValue::Kind::Double:
        case JSONValue::Kind::Null:
          truncation.emplace(key, value);
          break;
        case JSONValue::Kind::String:
          if (value.stringPointer()->size() <= AgentGateway::truncationCopyLimit) truncation.emplace(key, value);
          break;
        default:
          break;
      }
    }
  }
  return JSONValue(std::move(truncation));
}

}  // namespace

AgentGateway::ShapedResult AgentGateway::shapeResult(const JSONValue& result) const {
  const JSONValue* structured = result["structuredContent"];
  if (!structured) return {result, 0, false};
  const std::optional<std::string> text = WireJSON::encode(*structured);
  if (!text) return {result, 0, false};
  const auto size = static_cast<std::int64_t>(text->size());
  if (size <= config_.maxResultBytes) return {result, size, false};
  return {MCP::callToolResult(truncationObject(*structured, *text, size, config_.maxResultBytes), false), size, true};
}

AgentGateway::ShapedEncoding AgentGateway::shapeEncoded(MCP::EncodedToolResult encoded, const JSONValue& value) const {
  const auto size = static_cast<std::int64_t>(encoded.structuredBytes());
  if (size <= config_.maxResultBytes) return {std::move(encoded), size, false};
  // Only an oversized result pays for the wrapped form's text and tree.
  JSONValue truncation;
  if (encoded.wrapped) {
    truncation = truncationObject(JSONValue::object({{"value", value}}), encoded.structuredText(), size,
                                  config_.maxResultBytes);
  } else {
    truncation = truncationObject(value, encoded.text, size, config_.maxResultBytes);
  }
  return {MCP::EncodedToolResult::of(truncation, false), size, true};
}

void AgentGateway::flushProgress(std::int64_t connectionID, const JSONRPCID& requestID, const JSONValue& token,
                                 const std::string& message) {
  std::int64_t count = 0;
  {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(connectionID);
    if (found == sessions_.end()) return;
    Session& session = found->second;
    const Clock::time_point now = timing_.monotonicNow();
    if (auto last = session.lastProgressAt.find(requestID);
        last != session.lastProgressAt.end() && now - last->second < std::chrono::seconds(1)) {
      return;  // at most one report a second reaches the client; later ones are dropped, not held
    }
    session.lastProgressAt.insert_or_assign(requestID, now);
    count = ++session.progressCount[requestID];
  }
  notify(connectionID, MCP::progressNotification(token, static_cast<double>(count), std::nullopt, message));
}

}  // namespace tw
