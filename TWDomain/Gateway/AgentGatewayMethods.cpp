// The method dispatch and the MCP methods the gateway answers itself.
#include "TWCore/Brand.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWDomain/Gateway/AgentGateway.hpp"
#include "agent-protocol/AgentHello.hpp"
#include "agent-protocol/MCPToolCalls.hpp"
#include "agent-protocol/UnicodeText.hpp"

namespace tw {

namespace {

// A client may call itself the command line or an agent, never the window: "cli", or "agent:"
// followed by a slug of lower-case letters, digits and hyphens.
bool isAcceptedOrigin(std::string_view origin) {
  if (origin == "cli") return true;
  constexpr std::string_view prefix = "agent:";
  if (!origin.starts_with(prefix) || origin.size() == prefix.size()) return false;
  for (char32_t point : UnicodeText::codePoints(origin.substr(prefix.size()))) {
    if (point == U'-') continue;
    if (point == 0xFFFD || !UnicodeText::isLetterOrNumber(point) || UnicodeText::isUppercase(point)) return false;
  }
  return true;
}

const JSONValue* member(const std::optional<JSONValue>& params, std::string_view key) {
  return params ? (*params)[key] : nullptr;
}

// The "cursor" when it is a text; an empty one means the first page.
std::optional<std::string> cursorOf(const std::optional<JSONValue>& params) {
  const JSONValue* cursor = member(params, "cursor");
  if (!cursor || !cursor->stringPointer() || cursor->stringPointer()->empty()) return std::nullopt;
  return *cursor->stringPointer();
}

JSONRPCError agentFailure(const AgentError& error) {
  return JSONRPCError::invalidParams(error.redacted().summary());
}

}  // namespace

std::optional<std::string> AgentGateway::handle(std::int64_t connectionID, const JSONRPCRequest& request,
                                                std::stop_token stop) {
  auto line = [](const JSONRPCMessage& message) { return JSONRPCCodec::encode(message) + "\n"; };
  {
    std::lock_guard lock(mutex_);
    if (!sessions_.contains(connectionID)) return std::nullopt;
  }
  if (stop.stop_requested()) return std::nullopt;
  const JSONRPCID& id = *request.id;
  const std::string& method = request.method;
  try {
    JSONValue result;
    if (method == MCP::Method::initialize) {
      result = initialize(connectionID, request.params);
    } else if (method == MCP::Method::ping || method == MCP::Method::setLevel) {
      result = JSONValue::object();
    } else if (method == MCP::Method::toolsList) {
      result = toolsList(connectionID, request.params);
    } else if (method == MCP::Method::toolsCall) {
      // Its result is encoded once, straight into the response frame.
      return handleToolsCall(connectionID, id, request.params, stop).responseFrame(id) + "\n";
    } else if (method == MCP::Method::promptsList) {
      result = promptsList(request.params);
    } else if (method == MCP::Method::promptsGet) {
      result = promptsGet(request.params);
    } else if (method == MCP::Method::resourcesList) {
      result = resourcesList(request.params);
    } else if (method == MCP::Method::resourceTemplatesList) {
      result = MCP::resourceTemplatesListResult(catalog_->templates());
    } else if (method == MCP::Method::resourcesRead) {
      result = resourcesRead(request.params);
    } else {
      throw JSONRPCError::methodNotFound(method);
    }
    return line(JSONRPCResponse{id, std::move(result)});
  } catch (const JSONRPCError& error) {
    return line(JSONRPCErrorMessage{id, error});
  } catch (const ToolCallCancelled&) {
    return std::nullopt;
  } catch (const std::exception& error) {
    return line(JSONRPCErrorMessage{id, JSONRPCError::internalError(SecretsRedactor::redact(error.what()))});
  } catch (...) {
    return line(JSONRPCErrorMessage{id, JSONRPCError::internalError("unknown error")});
  }
}

JSONValue AgentGateway::initialize(std::int64_t connectionID, const std::optional<JSONValue>& params) {
  const MCP::InitializeParams initialize = MCP::InitializeParams::fromParams(params);
  const std::string version = MCP::negotiateVersion(initialize.protocolVersion);
  const std::optional<AgentHello> hello = AgentHello::fromMeta(initialize.meta);
  const std::optional<std::string> infoName =
      initialize.clientInfo ? std::optional(initialize.clientInfo->name) : std::nullopt;

  AgentContext context;
  context.connectionID = connectionID;
  if (hello && hello->client) {
    context.clientName = hello->client->name;
    context.clientVersion = hello->client->version;
  } else if (initialize.clientInfo) {
    context.clientName = initialize.clientInfo->name;
    context.clientVersion = initialize.clientInfo->version;
  }
  if (hello && isAcceptedOrigin(hello->origin)) {
    context.origin = hello->origin;
  } else if (hello) {
    // A claimed origin outside the accepted forms (the window's "gui", for one) is not taken.
    context.origin = AgentHello::originForClientName(context.clientName);
  } else {
    context.origin = AgentHello::originForClientName(infoName);
  }
  if (hello) {
    context.session = hello->session;
    context.cwd = hello->cwd;
  }

  std::string profile = "full";
  {
    std::lock_guard lock(mutex_);
    if (auto found = sessions_.find(connectionID); found != sessions_.end()) {
      Session& session = found->second;
      session.context = context;
      session.phase = SessionPhase::initialized;
      session.protocolVersion = version;
      if (hello && hello->profile && (*hello->profile == "core" || *hello->profile == "full")) {
        session.profile = *hello->profile;
      }
      profile = session.profile;
    }
  }
  log_->info("connection {} initialized: origin={} client={}", connectionID, context.origin, infoName.value_or("?"));
  activity_->connectionInitialized(connectionID, context, profile, version, timing_.wallNow());

  JSONValue meta = JSONValue::object({{"tw", JSONValue::object({{"catalogHash", JSONValue(catalog_->catalogHash())},
                                                                {"serverVersion", JSONValue(config_.serverVersion)},
                                                                {"socket", JSONValue(config_.socketPath)},
                                                                {"catalogVersion", JSONValue(1)}})}});
  return MCP::initializeResult(version, config_.serverName, config_.serverVersion, catalog_->instructions(), meta);
}

JSONValue AgentGateway::toolsList(std::int64_t connectionID, const std::optional<JSONValue>& params) {
  std::string profile = "full";
  {
    std::lock_guard lock(mutex_);
    if (auto found = sessions_.find(connectionID); found != sessions_.end()) profile = found->second.profile;
  }
  const Guardrails guardrails = deps_.guardrails ? deps_.guardrails() : Guardrails{};
  std::vector<ToolDescriptor> listed;
  if (guardrails.enabled) {
    for (ToolDescriptor& tool : catalog_->tools(profile)) {
      if (guardrails.allows(tool)) listed.push_back(std::move(tool));
    }
  }
  auto page = MCP::page(listed, cursorOf(params), config_.toolsPageSize);
  return MCP::toolsListResult(page.items, page.nextCursor);
}

JSONValue AgentGateway::promptsList(const std::optional<JSONValue>& params) {
  if (!deps_.prompts) return MCP::promptsListResult({}, std::nullopt);
  auto page = MCP::page(deps_.prompts->list(), cursorOf(params), promptsPageSize);
  return MCP::promptsListResult(page.items, page.nextCursor);
}

JSONValue AgentGateway::promptsGet(const std::optional<JSONValue>& params) {
  if (!deps_.prompts) throw JSONRPCError::methodNotFound(MCP::Method::promptsGet);
  const JSONValue* name = member(params, "name");
  if (!name || !name->stringPointer()) throw JSONRPCError::invalidParams("prompts/get needs params.name");
  requireReady();
  const JSONValue* given = member(params, "arguments");
  const JSONValue arguments = given ? *given : JSONValue::object();
  try {
    PromptText prompt = deps_.prompts->get(*name->stringPointer(), arguments);
    return MCP::promptsGetResult(prompt.description, prompt.text);
  } catch (const AgentError& error) {
    throw agentFailure(error);
  }
}

JSONValue AgentGateway::resourcesList(const std::optional<JSONValue>& params) {
  auto page = MCP::page(catalog_->resources(), cursorOf(params), resourcesPageSize);
  return MCP::resourcesListResult(page.items, page.nextCursor);
}

JSONValue AgentGateway::resourcesRead(const std::optional<JSONValue>& params) {
  const JSONValue* uriValue = member(params, "uri");
  if (!uriValue || !uriValue->stringPointer()) throw JSONRPCError::invalidParams("resources/read needs params.uri");
  const std::string uri = *uriValue->stringPointer();
  const JSONValue data = JSONValue::object({{"uri", JSONValue(uri)}});
  if (!catalog_->recognisesResource(uri) || !deps_.resources) {
    throw JSONRPCError(resourceNotFoundCode, "Resource not found", data);
  }
  requireReady();
  try {
    ResourceContent content = deps_.resources->read(uri);
    return MCP::resourcesReadResult(uri, content.mimeType, content.text);
  } catch (const AgentError& error) {
    if (error.code == AgentError::Code::notFound) {
      throw JSONRPCError(resourceNotFoundCode, SecretsRedactor::redact(error.message), data);
    }
    throw agentFailure(error);
  }
}

void AgentGateway::requireReady() {
  const Phase phase = deps_.phase ? deps_.phase() : Phase::ready();
  if (phase.kind == Phase::Kind::ready) return;
  throw JSONRPCError::invalidParams(std::string(Brand::displayName) + " is not ready (" + phase.word() + ")");
}

}  // namespace tw
