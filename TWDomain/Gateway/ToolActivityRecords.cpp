// The activity log's records: their JSON forms for agents and their stored (keyed) form.
#include <cmath>

#include "TWCore/SecretsRedactor.hpp"
#include "TWDomain/Gateway/AgentPresence.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"

namespace tw {

namespace {

using Object = JSONValue::Object;

JSONValue textOrNull(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }
JSONValue intOrNull(const std::optional<std::int64_t>& value) { return value ? JSONValue(*value) : JSONValue(); }
JSONValue timeOrNull(const std::optional<Instant>& instant) {
  return instant ? JSONValue(ToolActivityLog::isoString(*instant)) : JSONValue();
}

// ---- the stored form: whole-second dates ending in "Z", absent fields left out ----------------

JSONValue storedDate(Instant instant) { return JSONValue(ISODate::plain(instant)); }

bool isStoredDateText(std::string_view text) {
  static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i]) return false;
  }
  return true;
}

class Reader {
 public:
  Reader(const JSONValue& json, std::string_view what) : what_(what) {
    object_ = json.objectValue();
    if (!object_) throw JSONDecodeError(std::string(what) + ": expected an object");
  }

  const JSONValue& required(std::string_view key) const {
    auto found = object_->find(key);
    if (found == object_->end()) throw JSONDecodeError(std::string(what_) + ": missing key \"" + std::string(key) + "\"");
    return found->second;
  }
  const JSONValue* optional(std::string_view key) const {
    auto found = object_->find(key);
    if (found == object_->end() || found->second.isNull()) return nullptr;
    return &found->second;
  }

  std::string text(std::string_view key) const { return textOf(required(key), key); }
  std::optional<std::string> optionalText(std::string_view key) const {
    const JSONValue* value = optional(key);
    return value ? std::optional(textOf(*value, key)) : std::nullopt;
  }
  std::int64_t integer(std::string_view key) const { return integerOf(required(key), key); }
  std::optional<std::int64_t> optionalInteger(std::string_view key) const {
    const JSONValue* value = optional(key);
    return value ? std::optional(integerOf(*value, key)) : std::nullopt;
  }
  bool boolean(std::string_view key) const {
    auto value = required(key).boolValue();
    if (!value) throw wrongType(key, "a boolean");
    return *value;
  }
  Instant date(std::string_view key) const { return dateOf(required(key), key); }
  std::optional<Instant> optionalDate(std::string_view key) const {
    const JSONValue* value = optional(key);
    return value ? std::optional(dateOf(*value, key)) : std::nullopt;
  }
  std::vector<std::string> texts(std::string_view key) const {
    const JSONValue::Array* elements = required(key).arrayValue();
    if (!elements) throw wrongType(key, "an array");
    std::vector<std::string> out;
    for (const JSONValue& element : *elements) out.push_back(textOf(element, key));
    return out;
  }

 private:
  JSONDecodeError wrongType(std::string_view key, std::string_view expected) const {
    return JSONDecodeError(std::string(what_) + ": \"" + std::string(key) + "\" is not " + std::string(expected));
  }
  std::string textOf(const JSONValue& value, std::string_view key) const {
    const std::string* text = value.stringPointer();
    if (!text) throw wrongType(key, "a text");
    return *text;
  }
  std::int64_t integerOf(const JSONValue& value, std::string_view key) const {
    if (value.kind() != JSONValue::Kind::Int) throw wrongType(key, "an integer");
    return *value.intValue();
  }
  Instant dateOf(const JSONValue& value, std::string_view key) const {
    const std::string* text = value.stringPointer();
    std::optional<Instant> instant;
    if (text && isStoredDateText(*text)) instant = ISODate::parsePlain(*text);
    if (!instant) throw wrongType(key, "a date of the form 2026-03-01T09:15:42Z");
    return *instant;
  }

  const Object* object_ = nullptr;
  std::string_view what_;
};

void putText(Object& object, const char* key, const std::optional<std::string>& value) {
  if (value) object.insert_or_assign(key, JSONValue(*value));
}
void putInteger(Object& object, const char* key, const std::optional<std::int64_t>& value) {
  if (value) object.insert_or_assign(key, JSONValue(*value));
}
void putDate(Object& object, const char* key, const std::optional<Instant>& value) {
  if (value) object.insert_or_assign(key, storedDate(*value));
}

}  // namespace

std::string toString(ToolActivityLog::Outcome outcome) {
  switch (outcome) {
    case ToolActivityLog::Outcome::ok:
      return "ok";
    case ToolActivityLog::Outcome::error:
      return "error";
    case ToolActivityLog::Outcome::cancelled:
      return "cancelled";
    case ToolActivityLog::Outcome::failed:
      return "failed";
  }
  return "failed";
}

std::optional<ToolActivityLog::Outcome> activityOutcomeFromString(std::string_view text) {
  for (auto outcome : {ToolActivityLog::Outcome::ok, ToolActivityLog::Outcome::error,
                       ToolActivityLog::Outcome::cancelled, ToolActivityLog::Outcome::failed}) {
    if (toString(outcome) == text) return outcome;
  }
  return std::nullopt;
}

std::string ToolActivityLog::isoString(Instant instant) { return ISODate::iso8601Fractional(instant); }

// ---- Caller -----------------------------------------------------------------------------------

ToolActivityLog::Caller ToolActivityLog::Caller::make(const AgentContext& context, std::optional<std::int32_t> peerPID) {
  Caller caller;
  caller.origin = context.origin;
  caller.clientName = context.clientName;
  caller.clientVersion = context.clientVersion;
  caller.cwd = context.cwd;
  if (context.session) {
    caller.sessionKind = context.session->kind;
    caller.sessionAppID = context.session->appId;
  }
  caller.peerPID = peerPID;
  return caller;
}

JSONValue ToolActivityLog::Caller::jsonValue() const {
  JSONValue session;
  if (sessionKind && sessionAppID) {
    session = JSONValue::object({{"kind", JSONValue(*sessionKind)}, {"appId", JSONValue(*sessionAppID)}});
  }
  return JSONValue::object({{"origin", JSONValue(origin)},
                            {"displayName", JSONValue(AgentPresence::clientTitle(*this))},
                            {"clientName", textOrNull(clientName)},
                            {"clientVersion", textOrNull(clientVersion)},
                            {"cwd", textOrNull(cwd)},
                            {"peerPid", peerPID ? JSONValue(*peerPID) : JSONValue()},
                            {"session", std::move(session)}});
}

JSONValue ToolActivityLog::Caller::toJSON() const {
  Object object{{"origin", JSONValue(origin)}};
  putText(object, "clientName", clientName);
  putText(object, "clientVersion", clientVersion);
  putText(object, "cwd", cwd);
  putText(object, "sessionKind", sessionKind);
  putText(object, "sessionAppID", sessionAppID);
  if (peerPID) object.insert_or_assign("peerPID", JSONValue(*peerPID));
  return JSONValue(std::move(object));
}

ToolActivityLog::Caller ToolActivityLog::Caller::fromJSON(const JSONValue& json) {
  Reader read(json, "caller");
  Caller caller;
  caller.origin = read.text("origin");
  caller.clientName = read.optionalText("clientName");
  caller.clientVersion = read.optionalText("clientVersion");
  caller.cwd = read.optionalText("cwd");
  caller.sessionKind = read.optionalText("sessionKind");
  caller.sessionAppID = read.optionalText("sessionAppID");
  if (auto pid = read.optionalInteger("peerPID")) {
    if (*pid < INT32_MIN || *pid > INT32_MAX) throw JSONDecodeError("caller: \"peerPID\" is out of range");
    caller.peerPID = static_cast<std::int32_t>(*pid);
  }
  return caller;
}

// ---- CallRecord -------------------------------------------------------------------------------

void ToolActivityLog::CallRecord::redactCallerTexts() {
  tool = SecretsRedactor::redact(tool);
  for (std::string& key : argumentKeys) key = SecretsRedactor::redact(key);
  if (appID) appID = SecretsRedactor::redact(*appID);
}

double ToolActivityLog::CallRecord::elapsed(Instant now) const {
  const Instant end = finishedAt.value_or(now);
  double seconds = std::chrono::duration<double>(end - startedAt).count();
  return seconds > 0 ? seconds : 0;
}

JSONValue ToolActivityLog::CallRecord::jsonValue(Instant now) const {
  JSONValue::Array keys;
  for (const std::string& key : argumentKeys) keys.emplace_back(key);
  JSONValue json = JSONValue::object({{"id", JSONValue(id)},
                                      {"seq", JSONValue(static_cast<std::int64_t>(seq))},
                                      {"launch", JSONValue(launch)},
                                      {"connectionId", JSONValue(connectionID)},
                                      {"requestId", JSONValue(requestID)},
                                      {"caller", caller.jsonValue()},
                                      {"tool", JSONValue(tool)},
                                      {"via", textOrNull(via)},
                                      {"appId", textOrNull(appID)},
                                      {"argumentKeys", JSONValue(std::move(keys))},
                                      {"readOnly", JSONValue(readOnly)},
                                      {"destructive", JSONValue(destructive)},
                                      {"longPoll", JSONValue(longPoll)},
                                      {"startedAt", JSONValue(isoString(startedAt))},
                                      {"active", JSONValue(isActive())}});
  if (isActive()) {
    json.set("elapsedMs", JSONValue(static_cast<std::int64_t>(std::llround(elapsed(now) * 1000.0))));
  } else {
    json.set("finishedAt", JSONValue(isoString(*finishedAt)));
    json.set("durationMs", intOrNull(durationMs));
    json.set("outcome", outcome ? JSONValue(toString(*outcome)) : JSONValue());
    json.set("errorCode", textOrNull(errorCode));
    json.set("resultBytes", intOrNull(resultBytes));
    json.set("truncated", JSONValue(truncated));
  }
  return json;
}

JSONValue ToolActivityLog::CallRecord::toJSON() const {
  JSONValue::Array keys;
  for (const std::string& key : argumentKeys) keys.emplace_back(key);
  Object object{{"id", JSONValue(id)},
                {"seq", JSONValue(static_cast<std::int64_t>(seq))},
                {"launch", JSONValue(launch)},
                {"connectionID", JSONValue(connectionID)},
                {"requestID", JSONValue(requestID)},
                {"caller", caller.toJSON()},
                {"tool", JSONValue(tool)},
                {"argumentKeys", JSONValue(std::move(keys))},
                {"readOnly", JSONValue(readOnly)},
                {"destructive", JSONValue(destructive)},
                {"longPoll", JSONValue(longPoll)},
                {"startedAt", storedDate(startedAt)},
                {"truncated", JSONValue(truncated)}};
  putText(object, "via", via);
  putText(object, "appID", appID);
  putDate(object, "finishedAt", finishedAt);
  putInteger(object, "durationMs", durationMs);
  if (outcome) object.insert_or_assign("outcome", JSONValue(toString(*outcome)));
  putText(object, "errorCode", errorCode);
  putInteger(object, "resultBytes", resultBytes);
  return JSONValue(std::move(object));
}

ToolActivityLog::CallRecord ToolActivityLog::CallRecord::fromJSON(const JSONValue& json) {
  Reader read(json, "call");
  CallRecord record;
  record.id = read.text("id");
  std::int64_t seq = read.integer("seq");
  if (seq < 0) throw JSONDecodeError("call: \"seq\" is negative");
  record.seq = static_cast<std::uint64_t>(seq);
  record.launch = read.text("launch");
  record.connectionID = read.integer("connectionID");
  record.requestID = read.text("requestID");
  record.caller = Caller::fromJSON(read.required("caller"));
  record.tool = read.text("tool");
  record.via = read.optionalText("via");
  record.appID = read.optionalText("appID");
  record.argumentKeys = read.texts("argumentKeys");
  record.readOnly = read.boolean("readOnly");
  record.destructive = read.boolean("destructive");
  record.longPoll = read.boolean("longPoll");
  record.startedAt = read.date("startedAt");
  record.finishedAt = read.optionalDate("finishedAt");
  record.durationMs = read.optionalInteger("durationMs");
  if (auto text = read.optionalText("outcome")) {
    record.outcome = activityOutcomeFromString(*text);
    if (!record.outcome) throw JSONDecodeError("call: unknown outcome \"" + *text + "\"");
  }
  record.errorCode = read.optionalText("errorCode");
  record.resultBytes = read.optionalInteger("resultBytes");
  record.truncated = read.boolean("truncated");
  return record;
}

// ---- ConnectionRecord -------------------------------------------------------------------------

JSONValue ToolActivityLog::ConnectionRecord::jsonValue(std::int64_t inflight) const {
  return JSONValue::object({{"id", JSONValue(id)},
                            {"launch", JSONValue(launch)},
                            {"connectionId", JSONValue(connectionID)},
                            {"open", JSONValue(isOpen())},
                            {"caller", caller.jsonValue()},
                            {"profile", JSONValue(profile)},
                            {"protocolVersion", textOrNull(protocolVersion)},
                            {"openedAt", JSONValue(isoString(openedAt))},
                            {"initializedAt", timeOrNull(initializedAt)},
                            {"closedAt", timeOrNull(closedAt)},
                            {"calls", JSONValue(calls)},
                            {"errors", JSONValue(errors)},
                            {"inflight", JSONValue(inflight)},
                            {"lastCallAt", timeOrNull(lastCallAt)},
                            {"lastTool", textOrNull(lastTool)}});
}

JSONValue ToolActivityLog::ConnectionRecord::toJSON() const {
  Object object{{"id", JSONValue(id)},
                {"launch", JSONValue(launch)},
                {"connectionID", JSONValue(connectionID)},
                {"caller", caller.toJSON()},
                {"profile", JSONValue(profile)},
                {"openedAt", storedDate(openedAt)},
                {"calls", JSONValue(calls)},
                {"errors", JSONValue(errors)}};
  putText(object, "protocolVersion", protocolVersion);
  putDate(object, "initializedAt", initializedAt);
  putDate(object, "closedAt", closedAt);
  putDate(object, "lastCallAt", lastCallAt);
  putText(object, "lastTool", lastTool);
  return JSONValue(std::move(object));
}

ToolActivityLog::ConnectionRecord ToolActivityLog::ConnectionRecord::fromJSON(const JSONValue& json) {
  Reader read(json, "connection");
  ConnectionRecord record;
  record.id = read.text("id");
  record.launch = read.text("launch");
  record.connectionID = read.integer("connectionID");
  record.caller = Caller::fromJSON(read.required("caller"));
  record.profile = read.text("profile");
  record.protocolVersion = read.optionalText("protocolVersion");
  record.openedAt = read.date("openedAt");
  record.initializedAt = read.optionalDate("initializedAt");
  record.closedAt = read.optionalDate("closedAt");
  record.calls = read.integer("calls");
  record.errors = read.integer("errors");
  record.lastCallAt = read.optionalDate("lastCallAt");
  record.lastTool = read.optionalText("lastTool");
  return record;
}

// ---- ToolStats --------------------------------------------------------------------------------

ToolActivityLog::ToolStats ToolActivityLog::ToolStats::make(std::string tool) {
  ToolStats stats;
  stats.tool = std::move(tool);
  return stats;
}

JSONValue ToolActivityLog::ToolStats::jsonValue() const {
  return JSONValue::object({{"tool", JSONValue(tool)},
                            {"calls", JSONValue(calls)},
                            {"ok", JSONValue(ok)},
                            {"errors", JSONValue(errors)},
                            {"cancelled", JSONValue(cancelled)},
                            {"failed", JSONValue(failed)},
                            {"averageMs", JSONValue(averageMs())},
                            {"p50Ms", intOrNull(p50Ms)},
                            {"p95Ms", intOrNull(p95Ms)},
                            {"maxMs", JSONValue(maxMs)},
                            {"totalMs", JSONValue(totalMs)},
                            {"lastAt", timeOrNull(lastAt)}});
}

JSONValue ToolActivityLog::ToolStats::toJSON() const {
  Object object{{"tool", JSONValue(tool)},         {"calls", JSONValue(calls)},
                {"ok", JSONValue(ok)},             {"errors", JSONValue(errors)},
                {"cancelled", JSONValue(cancelled)}, {"failed", JSONValue(failed)},
                {"totalMs", JSONValue(totalMs)},   {"maxMs", JSONValue(maxMs)}};
  putDate(object, "lastAt", lastAt);
  putInteger(object, "p50Ms", p50Ms);
  putInteger(object, "p95Ms", p95Ms);
  return JSONValue(std::move(object));
}

ToolActivityLog::ToolStats ToolActivityLog::ToolStats::fromJSON(const JSONValue& json) {
  Reader read(json, "tool statistics");
  ToolStats stats;
  stats.tool = read.text("tool");
  stats.calls = read.integer("calls");
  stats.ok = read.integer("ok");
  stats.errors = read.integer("errors");
  stats.cancelled = read.integer("cancelled");
  stats.failed = read.integer("failed");
  stats.totalMs = read.integer("totalMs");
  stats.maxMs = read.integer("maxMs");
  stats.lastAt = read.optionalDate("lastAt");
  stats.p50Ms = read.optionalInteger("p50Ms");
  stats.p95Ms = read.optionalInteger("p95Ms");
  return stats;
}

// ---- Persisted --------------------------------------------------------------------------------

JSONValue ToolActivityLog::Persisted::toJSON() const {
  JSONValue::Array callArray, connectionArray, toolArray;
  for (const CallRecord& call : calls) callArray.push_back(call.toJSON());
  for (const ConnectionRecord& connection : connections) connectionArray.push_back(connection.toJSON());
  for (const ToolStats& stats : tools) toolArray.push_back(stats.toJSON());
  return JSONValue::object({{"schema", JSONValue(schema)},
                            {"savedAt", storedDate(savedAt)},
                            {"lifetimeCalls", JSONValue(lifetimeCalls)},
                            {"lifetimeErrors", JSONValue(lifetimeErrors)},
                            {"calls", JSONValue(std::move(callArray))},
                            {"connections", JSONValue(std::move(connectionArray))},
                            {"tools", JSONValue(std::move(toolArray))}});
}

ToolActivityLog::Persisted ToolActivityLog::Persisted::fromJSON(const JSONValue& json) {
  Reader read(json, "agent activity");
  Persisted persisted;
  persisted.schema = read.integer("schema");
  persisted.savedAt = read.date("savedAt");
  persisted.lifetimeCalls = read.integer("lifetimeCalls");
  persisted.lifetimeErrors = read.integer("lifetimeErrors");
  auto list = [&](std::string_view key) -> const JSONValue::Array& {
    const JSONValue::Array* elements = read.required(key).arrayValue();
    if (!elements) throw JSONDecodeError("agent activity: \"" + std::string(key) + "\" is not an array");
    return *elements;
  };
  for (const JSONValue& call : list("calls")) persisted.calls.push_back(CallRecord::fromJSON(call));
  for (const JSONValue& connection : list("connections")) {
    persisted.connections.push_back(ConnectionRecord::fromJSON(connection));
  }
  for (const JSONValue& stats : list("tools")) persisted.tools.push_back(ToolStats::fromJSON(stats));
  return persisted;
}

// ---- Snapshot queries -------------------------------------------------------------------------

std::vector<ToolActivityLog::ConnectionRecord> ToolActivityLog::Snapshot::openConnections() const {
  std::vector<ConnectionRecord> open;
  for (const ConnectionRecord& connection : connections) {
    if (connection.isOpen()) open.push_back(connection);
  }
  return open;
}

std::int64_t ToolActivityLog::Snapshot::inflight(std::int64_t connectionID, std::string_view launchID) const {
  std::int64_t count = 0;
  for (const CallRecord& call : active) {
    if (call.connectionID == connectionID && call.launch == launchID) ++count;
  }
  return count;
}

}  // namespace tw
