#include "agent-protocol/MCP.hpp"

#include <algorithm>

namespace tw::MCP {

namespace {

std::optional<std::string> stringMember(const JSONValue& object, std::string_view key) {
  if (const JSONValue* member = object[key]) return member->stringValue();
  return std::nullopt;
}

}  // namespace

std::string negotiateVersion(const std::optional<std::string>& requested) {
  if (requested && std::find(supportedProtocolVersions.begin(), supportedProtocolVersions.end(),
                             *requested) != supportedProtocolVersions.end()) {
    return *requested;
  }
  return std::string(protocolVersion);
}

std::optional<ClientInfo> ClientInfo::fromJSON(const JSONValue* value) {
  if (value == nullptr || value->kind() != JSONValue::Kind::Object) return std::nullopt;
  auto name = stringMember(*value, "name");
  if (!name) return std::nullopt;
  return ClientInfo{std::move(*name), stringMember(*value, "version").value_or("")};
}

JSONValue ClientInfo::jsonValue() const {
  return JSONValue::object({{"name", JSONValue(name)}, {"version", JSONValue(version)}});
}

InitializeParams InitializeParams::fromParams(const std::optional<JSONValue>& params) {
  InitializeParams result;
  if (!params || params->kind() != JSONValue::Kind::Object) return result;
  result.protocolVersion = stringMember(*params, "protocolVersion");
  result.clientInfo = ClientInfo::fromJSON((*params)["clientInfo"]);
  if (const JSONValue* capabilities = (*params)["capabilities"]) result.capabilities = *capabilities;
  if (const JSONValue* meta = (*params)["_meta"]) result.meta = *meta;
  return result;
}

JSONValue InitializeParams::jsonValue() const {
  JSONValue object = JSONValue::object(
      {{"protocolVersion", JSONValue(protocolVersion.value_or(std::string(MCP::protocolVersion)))},
       {"capabilities", capabilities.value_or(JSONValue::object())}});
  if (clientInfo) object.set("clientInfo", clientInfo->jsonValue());
  if (meta) object.set("_meta", *meta);
  return object;
}

JSONValue initializeResult(std::string_view protocolVersion, std::string_view serverName,
                           std::string_view serverVersion, std::string_view instructions,
                           const std::optional<JSONValue>& meta) {
  JSONValue capabilities = JSONValue::object(
      {{"tools", JSONValue::object({{"listChanged", JSONValue(true)}})},
       {"prompts", JSONValue::object({{"listChanged", JSONValue(false)}})},
       {"resources",
        JSONValue::object({{"listChanged", JSONValue(false)}, {"subscribe", JSONValue(false)}})},
       {"logging", JSONValue::object()}});
  JSONValue result = JSONValue::object(
      {{"protocolVersion", JSONValue(protocolVersion)},
       {"capabilities", std::move(capabilities)},
       {"serverInfo",
        JSONValue::object({{"name", JSONValue(serverName)}, {"version", JSONValue(serverVersion)}})},
       {"instructions", JSONValue(instructions)}});
  if (meta) result.set("_meta", *meta);
  return result;
}

JSONValue PromptArgument::jsonValue() const {
  return JSONValue::object({{"name", JSONValue(name)},
                            {"description", JSONValue(description)},
                            {"required", JSONValue(required)}});
}

JSONValue PromptDescriptor::jsonValue() const {
  JSONValue::Array list;
  list.reserve(arguments.size());
  for (const auto& argument : arguments) list.push_back(argument.jsonValue());
  JSONValue object = JSONValue::object({{"name", JSONValue(name)},
                                        {"description", JSONValue(description)},
                                        {"arguments", JSONValue(std::move(list))}});
  if (title) object.set("title", JSONValue(*title));
  return object;
}

JSONValue promptsListResult(const std::vector<PromptDescriptor>& prompts,
                            const std::optional<std::string>& nextCursor) {
  JSONValue::Array list;
  list.reserve(prompts.size());
  for (const auto& prompt : prompts) list.push_back(prompt.jsonValue());
  JSONValue result = JSONValue::object({{"prompts", JSONValue(std::move(list))}});
  if (nextCursor) result.set("nextCursor", JSONValue(*nextCursor));
  return result;
}

JSONValue promptsGetResult(const std::optional<std::string>& description, std::string_view text) {
  JSONValue message = JSONValue::object(
      {{"role", JSONValue("user")},
       {"content", JSONValue::object({{"type", JSONValue("text")}, {"text", JSONValue(text)}})}});
  JSONValue result = JSONValue::object({{"messages", JSONValue::array({std::move(message)})}});
  if (description) result.set("description", JSONValue(*description));
  return result;
}

JSONValue ResourceDescriptor::jsonValue() const {
  JSONValue object = JSONValue::object({{"uri", JSONValue(uri)},
                                        {"name", JSONValue(name)},
                                        {"description", JSONValue(description)},
                                        {"mimeType", JSONValue(mimeType)}});
  if (title) object.set("title", JSONValue(*title));
  return object;
}

JSONValue ResourceTemplate::jsonValue() const {
  JSONValue object = JSONValue::object({{"uriTemplate", JSONValue(uriTemplate)},
                                        {"name", JSONValue(name)},
                                        {"description", JSONValue(description)},
                                        {"mimeType", JSONValue(mimeType)}});
  if (title) object.set("title", JSONValue(*title));
  return object;
}

JSONValue resourcesListResult(const std::vector<ResourceDescriptor>& resources,
                              const std::optional<std::string>& nextCursor) {
  JSONValue::Array list;
  list.reserve(resources.size());
  for (const auto& resource : resources) list.push_back(resource.jsonValue());
  JSONValue result = JSONValue::object({{"resources", JSONValue(std::move(list))}});
  if (nextCursor) result.set("nextCursor", JSONValue(*nextCursor));
  return result;
}

JSONValue resourceTemplatesListResult(const std::vector<ResourceTemplate>& templates) {
  JSONValue::Array list;
  list.reserve(templates.size());
  for (const auto& entry : templates) list.push_back(entry.jsonValue());
  return JSONValue::object({{"resourceTemplates", JSONValue(std::move(list))}});
}

JSONValue resourcesReadResult(std::string_view uri, std::string_view mimeType, std::string_view text) {
  JSONValue content = JSONValue::object(
      {{"uri", JSONValue(uri)}, {"mimeType", JSONValue(mimeType)}, {"text", JSONValue(text)}});
  return JSONValue::object({{"contents", JSONValue::array({std::move(content)})}});
}

std::optional<CancelledParams> CancelledParams::fromParams(const std::optional<JSONValue>& params) {
  if (!params) return std::nullopt;
  auto id = JSONRPCID::fromJSON((*params)["requestId"]);
  if (!id) return std::nullopt;
  return CancelledParams{std::move(*id), stringMember(*params, "reason")};
}

JSONValue CancelledParams::jsonValue() const {
  JSONValue object = JSONValue::object({{"requestId", requestId.jsonValue()}});
  if (reason) object.set("reason", JSONValue(*reason));
  return object;
}

JSONRPCRequest progressNotification(const JSONValue& progressToken, double progress,
                                    std::optional<double> total,
                                    const std::optional<std::string>& message) {
  JSONValue params = JSONValue::object(
      {{"progressToken", progressToken}, {"progress", JSONValue(progress)}});
  if (total) params.set("total", JSONValue(*total));
  if (message) params.set("message", JSONValue(*message));
  return JSONRPCRequest::notification(std::string(Method::progress), std::move(params));
}

}  // namespace tw::MCP
