// The tool call pipeline: params, caller, the "call" meta-tool, readiness, guardrails, schema,
// the handler, the mutation event, the journal, the activity record and the outcome line.
#include <algorithm>

#include "TWCore/ErrorJournal.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWDomain/Gateway/AgentGateway.hpp"
#include "TWExecution/JobOrigin.hpp"
#include "TWExecution/UUIDText.hpp"
#include "agent-protocol/MCPToolCalls.hpp"
#include "agent-protocol/NearMiss.hpp"

namespace tw {

namespace {

using Completion = ToolActivityLog::Completion;

// Agents see error texts redacted as the journal keeps them.
MCP::EncodedToolResult errorResult(const AgentError& error) {
  return MCP::EncodedToolResult::of(error.redacted().jsonPayload(), true);
}

// Argument names are the agent's own text and may be anything, a pasted key among them. As with
// the values, which are never kept, only what the tool declares is: its own argument names. Any
// other name is masked wherever a call is recorded.
constexpr std::string_view maskedArgumentName = "[REDACTED]";

bool declares(const ToolDescriptor* argumentsOf, const std::string& name) {
  return argumentsOf != nullptr && argumentsOf->inputSchema.property(name) != nullptr;
}

std::string keptArgumentName(const ToolDescriptor* argumentsOf, const std::string& name) {
  return declares(argumentsOf, name) ? name : std::string(maskedArgumentName);
}

std::string wire(const AgentError& error) { return AgentError::wireName(error.code); }

bool isWarning(AgentError::Code code) {
  using C = AgentError::Code;
  switch (code) {
    case C::notReady:
    case C::badInput:
    case C::notFound:
    case C::notConfigured:
    case C::preconditionFailed:
    case C::conflict:
    case C::validationFailed:
    case C::rateLimited:
    case C::busy:
    case C::denied:
    case C::selfReference:
      return true;
    default:
      return false;
  }
}

std::string formatMilliseconds(AgentGateway::Clock::duration elapsed) {
  return fmt::format("{:.0f}ms", std::chrono::duration<double, std::milli>(elapsed).count());
}

}  // namespace

MCP::EncodedToolResult AgentGateway::handleToolsCall(std::int64_t connectionID, const JSONRPCID& requestID,
                                                     const std::optional<JSONValue>& params, std::stop_token stop) {
  const MCP::ToolCallParams call = MCP::ToolCallParams::fromParams(params);

  AgentContext context;
  {
    std::lock_guard lock(mutex_);
    if (auto found = sessions_.find(connectionID); found != sessions_.end()) {
      context = found->second.context;
    } else {
      context.origin = std::string(ToolActivityLog::unknownOrigin);
      context.connectionID = connectionID;
    }
    ++toolCalls_;
  }

  const ToolDescriptor* descriptor = catalog_->descriptor(call.name);
  std::string tool = call.name;
  std::optional<std::string> via;
  JSONValue arguments = call.arguments;
  std::optional<AgentError> earlyError;

  if (descriptor && descriptor->name == "call") {
    const std::vector<SchemaIssue> issues = descriptor->inputSchema.validate(arguments);
    const JSONValue* named = arguments["tool"];
    const std::string inner = named && named->stringPointer() ? *named->stringPointer() : std::string();
    const ToolDescriptor* innerDescriptor = catalog_->descriptor(inner);
    if (!issues.empty()) {
      earlyError = AgentError::schemaIssues(issues);
    } else if (innerDescriptor && innerDescriptor->name != "call") {
      descriptor = innerDescriptor;
      const JSONValue* innerArguments = arguments["args"];
      arguments = innerArguments ? *innerArguments : JSONValue::object();
    } else {
      std::vector<std::string> candidates;
      for (const ToolDescriptor& entry : catalog_->all()) {
        if (entry.name != "call") candidates.push_back(entry.name);
      }
      earlyError = NearMiss::notFound("tool", inner, candidates);
    }
    via = "call";
    if (!inner.empty()) tool = inner;
    if (earlyError) descriptor = nullptr;
  }

  // The tool whose arguments these are: for an early error of the meta-tool, the meta-tool.
  const ToolDescriptor* argumentsOf = descriptor ? descriptor : earlyError ? catalog_->descriptor(call.name) : nullptr;
  std::vector<std::string> argumentKeys;
  if (const JSONValue::Object* members = arguments.objectValue()) {
    for (const auto& [key, value] : *members) argumentKeys.push_back(keptArgumentName(argumentsOf, key));
  }
  std::optional<std::string> appID;
  if (const JSONValue* appIdValue = arguments["appId"]) appID = appIdValue->stringValue();

  const std::uint64_t seq = activity_->callStarted(connectionID, requestID.text(), context, tool, via, descriptor,
                                                   argumentKeys, appID, timing_.wallNow());
  const Clock::time_point start = timing_.monotonicNow();
  auto finish = [&](const Completion& completion) {
    activity_->finishCall(seq, completion, timing_.monotonicNow() - start, timing_.wallNow());
  };

  CallOutcome outcome;
  try {
    outcome = toolsCall(descriptor, argumentsOf, arguments, earlyError, call.name, context, connectionID, requestID,
                        call.progressToken, stop);
  } catch (const ToolCallCancelled&) {
    finish(Completion::cancelled());
    throw ToolCallCancelled();
  } catch (const JSONRPCError&) {
    finish(Completion::failed("protocol_error"));
    throw;
  } catch (...) {
    finish(Completion::failed("internal"));
    throw;
  }

  const Clock::duration elapsed = timing_.monotonicNow() - start;
  // The name is the agent's text: it may be a pasted secret.
  const std::string shownTool = SecretsRedactor::redact(tool);
  const Completion completion = stop.stop_requested() ? Completion::cancelled() : outcome.completion;
  activity_->finishCall(seq, completion, elapsed, timing_.wallNow());
  switch (completion.kind) {
    case Completion::Kind::ok:
      log_->info("tool {} ok in {} origin={}", shownTool, formatMilliseconds(elapsed), context.origin);
      break;
    case Completion::Kind::error:
    case Completion::Kind::failed:
      log_->info("tool {} → {} in {} origin={}", shownTool, completion.code, formatMilliseconds(elapsed),
                 context.origin);
      break;
    case Completion::Kind::cancelled:
      break;
  }
  return outcome.result;
}

AgentGateway::CallOutcome AgentGateway::toolsCall(const ToolDescriptor* descriptor, const ToolDescriptor* argumentsOf,
                                                  const JSONValue& arguments,
                                                  const std::optional<AgentError>& earlyError,
                                                  const std::string& requestedName, const AgentContext& context,
                                                  std::int64_t connectionID, const JSONRPCID& requestID,
                                                  const std::optional<JSONValue>& progressToken,
                                                  std::stop_token stop) {
  if (earlyError) {
    journalToolError(*earlyError, requestedName, arguments, argumentsOf, context);
    return {errorResult(*earlyError), Completion::error(wire(*earlyError))};
  }
  if (!descriptor) throw JSONRPCError::invalidParams("Unknown tool: " + requestedName);

  if (auto notReady = awaitReadiness(*descriptor, stop)) {
    return {errorResult(*notReady), Completion::error(wire(*notReady))};
  }

  // Judged on the tool that finally runs: "call" has been resolved to its inner tool by now.
  const Guardrails guardrails = deps_.guardrails ? deps_.guardrails() : Guardrails{};
  if (auto denial = guardrails.denial(*descriptor)) return {errorResult(*denial), Completion::error(wire(*denial))};

  if (auto issues = descriptor->inputSchema.validate(arguments); !issues.empty()) {
    AgentError error = AgentError::schemaIssues(issues);
    journalToolError(error, descriptor->name, arguments, descriptor, context);
    return {errorResult(error), Completion::error(wire(error))};
  }

  const ToolRegistry::Handler* handler = registry_.handler(descriptor->name);
  if (!handler) {
    AgentError error = AgentError::internalError("tool " + descriptor->name + " has no binding", newUUIDUppercase());
    journalToolError(error, descriptor->name, arguments, descriptor, context);
    return {errorResult(error), Completion::failed("no_binding")};
  }

  ToolCall call;
  call.descriptor = *descriptor;
  call.args = ToolArguments{arguments};
  call.context = context;
  call.cancellation = stop;
  if (progressToken) {
    std::weak_ptr<AgentGateway> weak = weak_from_this();
    call.progress = [weak, connectionID, requestID, token = *progressToken](const std::string& message) {
      if (auto gateway = weak.lock()) gateway->flushProgress(connectionID, requestID, token, message);
    };
  } else {
    call.progress = [](const std::string&) {};
  }

  JSONValue value;
  try {
    AgentContext::Scope callerScope(context);
    JobOrigin::Scope originScope(context.origin);
    value = (*handler)(call);
  } catch (const AgentError& error) {
    journalToolError(error, descriptor->name, arguments, descriptor, context);
    return {errorResult(error), Completion::error(wire(error))};
  } catch (const ToolCallCancelled&) {
    throw ToolCallCancelled();
  } catch (const std::exception& failure) {
    const std::string correlationID = newUUIDUppercase();
    log_->error("tool {} failed [{}]: {}", descriptor->name, correlationID, SecretsRedactor::redact(failure.what()));
    AgentError error = AgentError::internalError(failure.what(), correlationID);
    journalToolError(error, descriptor->name, arguments, descriptor, context);
    return {errorResult(error), Completion::failed("internal")};
  } catch (...) {
    const std::string correlationID = newUUIDUppercase();
    log_->error("tool {} failed [{}]: {}", descriptor->name, correlationID, "unknown error");
    AgentError error = AgentError::internalError("unknown error", correlationID);
    journalToolError(error, descriptor->name, arguments, descriptor, context);
    return {errorResult(error), Completion::failed("internal")};
  }

  publishMutation(*descriptor, arguments, *call.notes, context);
  ShapedEncoding shaped = shapeEncoded(MCP::EncodedToolResult::of(value, false), value);
  return {std::move(shaped.result), Completion::ok(shaped.resultBytes, shaped.truncated)};
}

std::optional<AgentError> AgentGateway::awaitReadiness(const ToolDescriptor& descriptor, std::stop_token stop) {
  Phase phase = deps_.phase ? deps_.phase() : Phase::ready();
  if (descriptor.traits.allowedBeforeReady) return std::nullopt;
  if (phase.kind == Phase::Kind::booting) {
    const Clock::time_point deadline = timing_.monotonicNow() + config_.bootGrace;
    while (timing_.monotonicNow() < deadline) {
      if (!timing_.sleep(config_.bootPollInterval, stop)) throw ToolCallCancelled();
      phase = deps_.phase();
      if (phase.kind != Phase::Kind::booting) break;
    }
  }
  if (phase.kind == Phase::Kind::ready) return std::nullopt;
  const std::string reason = phase.kind == Phase::Kind::failed ? "failed: " + phase.message : phase.word();
  return AgentError::notReady(phase.word(), reason);
}

void AgentGateway::publishMutation(const ToolDescriptor& descriptor, const JSONValue& arguments,
                                   const CallNotes& notes, const AgentContext& context) {
  const ToolTraits& traits = descriptor.traits;
  if (!traits.mutation || traits.readOnly || !deps_.bus || notes.noMutation()) return;
  if (const SchemaProperty* dryRun = descriptor.inputSchema.property("dryRun")) {
    bool isDryRun;
    if (auto given = arguments["dryRun"] ? arguments["dryRun"]->boolValue() : std::nullopt) {
      isDryRun = *given;
    } else {
      isDryRun = !(dryRun->defaultValue && dryRun->defaultValue->boolValue() == false);
    }
    if (isDryRun) return;
  }
  std::optional<std::string> appID = notes.appID();
  if (!appID) {
    if (const JSONValue* given = arguments["appId"]) appID = given->stringValue();
  }
  deps_.bus->publish(TWEvent::AgentMutation{*traits.mutation, appID, context.origin, descriptor.name});
}

void AgentGateway::journalToolError(const AgentError& error, const std::string& tool, const JSONValue& arguments,
                                    const ToolDescriptor* argumentsOf, const AgentContext& context) {
  if (error.code == AgentError::Code::confirmRequired || error.code == AgentError::Code::cancelled) return;
  // A field that names one of the call's undeclared arguments is masked like the name itself.
  const auto shownField = [&](const std::string& field) {
    return arguments[field] && !declares(argumentsOf, field) ? std::string(maskedArgumentName)
                                                             : SecretsRedactor::redact(field);
  };
  const AgentError shown = error.redacted(shownField);
  ErrorJournal::Context entries{{"code", wire(error)}, {"origin", context.origin}};
  if (const JSONValue* appId = arguments["appId"]; appId && appId->stringPointer()) {
    entries.emplace("appId", *appId->stringPointer());
  }
  auto detailText = [&](const char* key) -> std::optional<std::string> {
    auto found = shown.detail.find(key);
    return found == shown.detail.end() ? std::nullopt : found->second.stringValue();
  };
  if (auto reason = detailText("reason")) {
    entries.emplace("detail", *reason);
  } else if (auto field = detailText("field")) {
    entries.emplace("detail", *field);
  }
  if (const JSONValue::Object* members = arguments.objectValue(); members && !members->empty()) {
    std::string keys;
    for (const auto& [key, value] : *members) {
      keys += (keys.empty() ? "" : ",") + keptArgumentName(argumentsOf, key);  // the map is sorted
    }
    entries.emplace("argumentKeys", keys);
  }
  // The message is redacted piece by piece already: redacting it whole again would take a field
  // named like a secret for one.
  ErrorJournal::reportRedacted(isWarning(error.code) ? ErrorJournal::Level::warning : ErrorJournal::Level::error,
                               "agent_tool", tool, shown.message, entries);
}

}  // namespace tw
