#include "agent-protocol/AgentError.hpp"

#include <cmath>

#include "TWCore/Brand.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "agent-protocol/MCPToolCalls.hpp"
#include "agent-protocol/NumberText.hpp"

namespace tw {

namespace {

struct CodeInfo {
  AgentError::Code code;
  const char* wireName;
  int http;
  int exit;
};

constexpr CodeInfo kCodes[] = {
    {AgentError::Code::notReady, "not_ready", 503, 1},
    {AgentError::Code::appUnavailable, "app_unavailable", 503, 3},
    {AgentError::Code::badInput, "bad_input", 400, 1},
    {AgentError::Code::notFound, "not_found", 404, 8},
    {AgentError::Code::notConfigured, "not_configured", 400, 1},
    {AgentError::Code::preconditionFailed, "precondition_failed", 409, 1},
    {AgentError::Code::conflict, "conflict", 409, 5},
    {AgentError::Code::validationFailed, "validation_failed", 422, 7},
    {AgentError::Code::confirmRequired, "confirm_required", 403, 4},
    {AgentError::Code::rateLimited, "rate_limited", 429, 6},
    {AgentError::Code::busy, "busy", 429, 5},
    {AgentError::Code::denied, "denied", 403, 1},
    {AgentError::Code::selfReference, "self_reference", 403, 1},
    {AgentError::Code::upstreamFailed, "upstream_failed", 502, 1},
    {AgentError::Code::toolMissing, "tool_missing", 503, 1},
    {AgentError::Code::timeout, "timeout", 504, 1},
    {AgentError::Code::internalError, "internal", 500, 1},
    {AgentError::Code::cancelled, "cancelled", 500, 130},
};

const CodeInfo& info(AgentError::Code code) { return kCodes[static_cast<int>(code)]; }

JSONValue redactedJSON(const JSONValue& value) {
  if (const std::string* text = value.stringPointer()) return JSONValue(SecretsRedactor::redact(*text));
  if (const JSONValue::Array* elements = value.arrayValue()) {
    JSONValue::Array out;
    for (const JSONValue& element : *elements) out.push_back(redactedJSON(element));
    return JSONValue(std::move(out));
  }
  if (const JSONValue::Object* members = value.objectValue()) {
    JSONValue::Object out;
    for (const auto& [key, element] : *members) out.emplace(key, redactedJSON(element));
    return JSONValue(std::move(out));
  }
  return value;
}

const std::string* textMember(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object[key];
  return member ? member->stringPointer() : nullptr;
}

JSONValue stringArray(const std::vector<std::string>& values) {
  JSONValue::Array list;
  for (const auto& value : values) list.emplace_back(value);
  return JSONValue(std::move(list));
}

JSONValue integer(std::int64_t value) { return JSONValue(static_cast<long long>(value)); }

}  // namespace

const std::vector<AgentError::Code>& AgentError::allCodes() {
  static const std::vector<Code> codes = [] {
    std::vector<Code> list;
    for (const auto& entry : kCodes) list.push_back(entry.code);
    return list;
  }();
  return codes;
}

std::string AgentError::wireName(Code code) { return info(code).wireName; }
int AgentError::httpStatus(Code code) { return info(code).http; }
int AgentError::exitCode(Code code) { return info(code).exit; }
std::string toString(AgentError::Code code) { return AgentError::wireName(code); }

std::optional<AgentError::Code> AgentError::codeFromWireName(std::string_view text) {
  for (const auto& entry : kCodes) {
    if (text == entry.wireName) return entry.code;
  }
  return std::nullopt;
}

AgentError AgentError::notReady(std::string_view phase, std::string_view reason) {
  return {Code::notReady, std::string(Brand::displayName) + " is not ready (" + std::string(reason) + ")",
          {{"phase", JSONValue(phase)}, {"reason", JSONValue(reason)}}};
}

AgentError AgentError::appUnavailable(std::string_view socketPath, bool launched, std::string_view hint) {
  return {Code::appUnavailable, std::string(Brand::displayName) + " is not running",
          {{"socket", JSONValue(socketPath)}, {"launched", JSONValue(launched)}, {"hint", JSONValue(hint)}}};
}

AgentError AgentError::badInput(std::string message, std::string_view field) {
  return {Code::badInput, std::move(message), {{"field", JSONValue(field)}}};
}

AgentError AgentError::notFound(std::string_view what, std::string_view id) {
  return {Code::notFound, std::string(what) + " not found: " + std::string(id),
          {{"what", JSONValue(what)}, {"id", JSONValue(id)}}};
}

AgentError AgentError::notFoundWithCandidates(std::string_view what, std::string_view id,
                                              const std::vector<std::string>& candidates, std::string_view hint) {
  AgentError error = notFound(what, id);
  error.message += " \u2014 " + std::string(hint);
  error.detail.insert_or_assign("candidates", stringArray(candidates));
  error.detail.insert_or_assign("hint", JSONValue(hint));
  return error;
}

AgentError AgentError::notConfigured(std::string message, std::string_view integration) {
  return {Code::notConfigured, std::move(message), {{"integration", JSONValue(integration)}}};
}

AgentError AgentError::preconditionFailed(std::string message, std::string_view reason, JSONValue::Object detail) {
  detail.insert_or_assign("reason", JSONValue(reason));
  return {Code::preconditionFailed, std::move(message), std::move(detail)};
}

AgentError AgentError::conflict(std::string message, std::string_view reason, JSONValue::Object detail) {
  detail.insert_or_assign("reason", JSONValue(reason));
  return {Code::conflict, std::move(message), std::move(detail)};
}

AgentError AgentError::validationFailed(const std::vector<Finding>& findings) {
  std::string message;
  JSONValue::Array list;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (i > 0) message += "; ";
    message += findings[i].field + ": " + findings[i].message;
    list.push_back(JSONValue::object({{"field", JSONValue(findings[i].field)},
                                      {"message", JSONValue(findings[i].message)},
                                      {"severity", JSONValue(findings[i].severity)}}));
  }
  return {Code::validationFailed, std::move(message), {{"findings", JSONValue(std::move(list))}}};
}

AgentError AgentError::schemaIssues(const std::vector<SchemaIssue>& issues) {
  std::string message;
  JSONValue::Array list;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    if (i > 0) message += "; ";
    message += issues[i].text();
    list.push_back(JSONValue::object({{"field", JSONValue(issues[i].field)}, {"message", JSONValue(issues[i].message)}}));
  }
  std::string field = issues.empty() ? std::string() : issues.front().field;
  return {Code::badInput, std::move(message), {{"field", JSONValue(field)}, {"issues", JSONValue(std::move(list))}}};
}

AgentError AgentError::confirmRequired(std::string_view toolName, JSONValue preview,
                                       const std::optional<std::string>& expected) {
  JSONValue::Object detail{{"preview", std::move(preview)}};
  if (expected) detail.insert_or_assign("expected", JSONValue(*expected));
  return {Code::confirmRequired, std::string(toolName) + " needs confirm: true", std::move(detail)};
}

AgentError AgentError::rateLimited(std::int64_t retryAfterSeconds, const std::optional<std::string>& nextSyncAt) {
  JSONValue::Object detail{{"retryAfterSec", integer(retryAfterSeconds)}};
  if (nextSyncAt) detail.insert_or_assign("nextSyncAt", JSONValue(*nextSyncAt));
  return {Code::rateLimited, "rate limited; retry in " + NumberText::integer(retryAfterSeconds) + "s",
          std::move(detail)};
}

AgentError AgentError::busy(std::string_view what, std::int64_t depth, std::int64_t limit) {
  return {Code::busy,
          std::string(what) + " is busy (" + NumberText::integer(depth) + "/" + NumberText::integer(limit) + ")",
          {{"depth", integer(depth)}, {"limit", integer(limit)}}};
}

AgentError AgentError::denied(std::string_view reason) {
  std::string message;
  if (reason == "disabled") {
    message = "agent access is disabled in Settings \u2192 Agent access";
  } else if (reason == "deny_list") {
    message = "this tool is on the deny list (Settings \u2192 Agent access)";
  } else if (reason == "destructive_disabled") {
    message = "destructive tools are disabled (Settings \u2192 Agent access)";
  } else {
    message = "denied: " + std::string(reason);
  }
  return {Code::denied, std::move(message), {{"reason", JSONValue(reason)}}};
}

AgentError AgentError::selfReference(std::string_view kind, std::string_view appId) {
  return {Code::selfReference,
          "refused: this call would wait on the embedded " + std::string(kind) + " session that is making it",
          {{"session", JSONValue::object({{"kind", JSONValue(kind)}, {"appId", JSONValue(appId)}})}}};
}

AgentError AgentError::upstreamFailed(std::string_view service, std::optional<std::int64_t> status,
                                      std::string_view detailText) {
  std::string redacted = SecretsRedactor::redact(detailText);
  JSONValue::Object detail{{"service", JSONValue(service)}, {"detail", JSONValue(redacted)}};
  if (status) detail.insert_or_assign("status", integer(*status));
  return {Code::upstreamFailed, std::string(service) + " failed: " + redacted, std::move(detail)};
}

AgentError AgentError::toolMissing(std::string_view executable, std::string message) {
  return {Code::toolMissing, std::move(message), {{"binary", JSONValue(executable)}}};
}

AgentError AgentError::timeout(double seconds) {
  std::int64_t whole = 0;
  if (std::isfinite(seconds) && std::fabs(seconds) < 9.2e18) whole = static_cast<std::int64_t>(std::trunc(seconds));
  return {Code::timeout, "timed out after " + NumberText::integer(whole) + "s", {{"afterSec", JSONValue(seconds)}}};
}

AgentError AgentError::internalError(std::string_view message, std::string_view correlationId) {
  return {Code::internalError, SecretsRedactor::redact(message), {{"correlationId", JSONValue(correlationId)}}};
}

const AgentError& AgentError::cancelled() {
  static const AgentError shared{Code::cancelled, "cancelled"};
  return shared;
}

JSONValue AgentError::jsonPayload() const {
  JSONValue::Object body = detail;
  body.insert_or_assign("code", JSONValue(wireName(code)));
  body.insert_or_assign("message", JSONValue(message));
  return JSONValue::object({{"error", JSONValue(std::move(body))}});
}

std::string AgentError::summary() const { return wireName(code) + ": " + message; }

AgentError AgentError::redacting(const std::vector<std::string>& keys) const {
  AgentError copy = *this;
  for (const auto& key : keys) {
    auto found = copy.detail.find(key);
    if (found != copy.detail.end()) found->second = JSONValue("(redacted)");
  }
  return copy;
}

AgentError AgentError::redacted(const std::function<std::string(const std::string&)>& shownField) const {
  const auto fieldText = [&](const std::string& name) {
    return shownField ? shownField(name) : SecretsRedactor::redact(name);
  };
  AgentError copy(code, std::string());
  // The message as validationFailed and schemaIssues put it together, and the same of the masked parts.
  std::optional<std::pair<std::string, std::string>> composed;
  for (const auto& [key, value] : detail) {
    const JSONValue::Array* parts = key == "findings" || key == "issues" ? value.arrayValue() : nullptr;
    if (parts) {
      JSONValue::Array shownParts;
      std::string given, shown;
      bool pieced = true;
      for (const JSONValue& part : *parts) {
        JSONValue shownPart = redactedJSON(part);
        const std::string* field = textMember(part, "field");
        const std::string* text = textMember(part, "message");
        if (field && text && shownPart.objectValue()) {
          const std::string name = fieldText(*field);
          shownPart.set("field", JSONValue(name));
          const std::string separator = shownParts.empty() ? "" : "; ";
          given += separator + *field + ": " + *text;
          shown += separator + name + ": " + *textMember(shownPart, "message");
        } else {
          pieced = false;
        }
        shownParts.push_back(std::move(shownPart));
      }
      if (pieced && !shownParts.empty()) composed.emplace(std::move(given), std::move(shown));
      copy.detail.emplace(key, JSONValue(std::move(shownParts)));
    } else if (key == "field" && value.stringPointer()) {
      copy.detail.emplace(key, JSONValue(fieldText(*value.stringPointer())));
    } else {
      copy.detail.emplace(key, redactedJSON(value));
    }
  }
  copy.message = composed && composed->first == message ? composed->second : SecretsRedactor::redact(message);
  return copy;
}

std::optional<AgentError> AgentError::fromPayload(const std::optional<JSONValue>& payload) {
  if (!payload) return std::nullopt;
  const JSONValue* taken = (*payload)["error"];
  std::optional<JSONValue> callPayload;
  if (taken == nullptr) {
    callPayload = MCP::callToolPayload(*payload);
    if (!callPayload) return std::nullopt;
    taken = (*callPayload)["error"];
    if (taken == nullptr) return std::nullopt;
  }
  const JSONValue::Object* object = taken->objectValue();
  if (object == nullptr) return std::nullopt;
  const JSONValue* codeValue = (*taken)["code"];
  auto codeText = codeValue ? codeValue->stringValue() : std::nullopt;
  auto code = codeText ? codeFromWireName(*codeText) : std::nullopt;
  if (!code) return std::nullopt;
  std::string message;
  if (const JSONValue* messageValue = (*taken)["message"]) message = messageValue->stringValue().value_or("");
  JSONValue::Object detail = *object;
  detail.erase("code");
  detail.erase("message");
  return AgentError(*code, std::move(message), std::move(detail));
}

}  // namespace tw
