#include "agent-protocol/MCPToolCalls.hpp"

#include "agent-protocol/WireJSON.hpp"

namespace tw::MCP {

std::int64_t cursorOffset(const std::optional<std::string>& cursor) {
  if (!cursor) return 0;
  auto offset = NumberText::parseInteger(*cursor);
  if (!offset || *offset < 0) throw JSONRPCError::invalidParams("invalid cursor");
  return *offset;
}

JSONValue toolsListResult(const std::vector<ToolDescriptor>& tools, const std::optional<std::string>& nextCursor) {
  JSONValue::Array list;
  list.reserve(tools.size());
  for (const auto& tool : tools) list.push_back(tool.mcpJSON());
  JSONValue result = JSONValue::object({{"tools", JSONValue(std::move(list))}});
  if (nextCursor) result.set("nextCursor", JSONValue(*nextCursor));
  return result;
}

ToolCallParams ToolCallParams::fromParams(const std::optional<JSONValue>& params) {
  const JSONValue* name = params ? (*params)["name"] : nullptr;
  if (name == nullptr || name->kind() != JSONValue::Kind::String) {
    throw JSONRPCError::invalidParams("tools/call needs params.name");
  }
  ToolCallParams result;
  result.name = *name->stringValue();
  if (const JSONValue* arguments = (*params)["arguments"]; arguments != nullptr && !arguments->isNull()) {
    if (arguments->kind() != JSONValue::Kind::Object) {
      throw JSONRPCError::invalidParams("arguments must be an object");
    }
    result.arguments = *arguments;
  }
  if (const JSONValue* meta = (*params)["_meta"]; meta != nullptr && meta->kind() == JSONValue::Kind::Object) {
    if (const JSONValue* token = (*meta)["progressToken"]) result.progressToken = *token;
  }
  return result;
}

JSONValue ToolCallParams::jsonValue() const {
  JSONValue object = JSONValue::object({{"name", JSONValue(name)}, {"arguments", arguments}});
  if (progressToken) object.set("_meta", JSONValue::object({{"progressToken", *progressToken}}));
  return object;
}

JSONValue callToolResult(const JSONValue& value, bool isError) {
  auto text = WireJSON::encode(value);
  JSONValue structured;
  if (!text) {
    // A value JSON cannot carry would turn the whole answer into "{}"; send an empty object.
    text = "{}";
    structured = JSONValue::object();
  } else if (value.kind() == JSONValue::Kind::Object) {
    structured = value;
  } else {
    structured = JSONValue::object({{"value", value}});
  }
  JSONValue block = JSONValue::object({{"type", JSONValue("text")}, {"text", JSONValue(*text)}});
  JSONValue result = JSONValue::object(
      {{"content", JSONValue::array({std::move(block)})}, {"structuredContent", std::move(structured)}});
  if (isError) result.set("isError", JSONValue(true));
  return result;
}

EncodedToolResult EncodedToolResult::of(const JSONValue& value, bool isError) {
  EncodedToolResult encoded;
  encoded.isError = isError;
  if (auto text = WireJSON::encode(value)) {
    encoded.text = std::move(*text);
    encoded.wrapped = value.kind() != JSONValue::Kind::Object;
    encoded.structuredDepth = WireJSON::depth(value) + (encoded.wrapped ? 1 : 0);
  } else {
    encoded.text = "{}";
    encoded.structuredDepth = 1;
  }
  return encoded;
}

namespace {
constexpr std::string_view kWrapOpen = "{\"value\":";
constexpr std::string_view kWrapClose = "}";
}  // namespace

std::size_t EncodedToolResult::structuredBytes() const {
  return text.size() + (wrapped ? kWrapOpen.size() + kWrapClose.size() : 0);
}

std::string EncodedToolResult::structuredText() const {
  if (!wrapped) return text;
  std::string out;
  out.reserve(structuredBytes());
  out.append(kWrapOpen).append(text).append(kWrapClose);
  return out;
}

std::string EncodedToolResult::responseFrame(const JSONRPCID& id) const {
  // The structured content sits two levels below the top of the response.
  if (structuredDepth + 2 > JSONValue::kMaxDepth) return "{}";
  const std::string idText = id.jsonValue().encoded(false);
  const std::string quotedText = JSONValue(std::string_view(text)).encoded(false);
  constexpr std::string_view head = ",\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":";
  constexpr std::string_view afterText = ",\"type\":\"text\"}],";
  constexpr std::string_view errorFlag = "\"isError\":true,";
  constexpr std::string_view structuredKey = "\"structuredContent\":";
  std::string frame;
  frame.reserve(16 + idText.size() + head.size() + quotedText.size() + afterText.size() + errorFlag.size() +
                structuredKey.size() + structuredBytes() + 2);
  frame.append("{\"id\":").append(idText).append(head).append(quotedText).append(afterText);
  if (isError) frame.append(errorFlag);
  frame.append(structuredKey);
  if (wrapped) frame.append(kWrapOpen);
  frame.append(text);
  if (wrapped) frame.append(kWrapClose);
  frame.append("}}");
  return frame;
}

bool isErrorResult(const JSONValue& result) {
  const JSONValue* flag = result["isError"];
  return flag != nullptr && flag->kind() == JSONValue::Kind::Bool && *flag->boolValue();
}

namespace {

std::optional<JSONValue> firstTextBlock(const JSONValue& result) {
  const JSONValue* content = result["content"];
  const JSONValue::Array* blocks = content ? content->arrayValue() : nullptr;
  if (blocks == nullptr || blocks->empty()) return std::nullopt;
  const JSONValue* text = blocks->front()["text"];
  auto string = text ? text->stringValue() : std::nullopt;
  if (!string) return std::nullopt;
  return WireJSON::parse(*string);
}

}  // namespace

std::optional<JSONValue> callToolPayload(const JSONValue& result) {
  if (const JSONValue* structured = result["structuredContent"]) {
    // A value other than an object travels wrapped as {"value": value}; the text block holds it
    // unwrapped and tells the two apart.
    const JSONValue::Object* object = structured->objectValue();
    if (object != nullptr && object->size() == 1 && object->count("value")) {
      auto text = firstTextBlock(result);
      if (text && *text == object->at("value")) return *text;
    }
    return *structured;
  }
  return firstTextBlock(result);
}

}  // namespace tw::MCP
