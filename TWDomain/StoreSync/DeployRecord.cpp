#include "TWDomain/StoreSync/DeployRecord.hpp"

#include <utility>

namespace tw {

namespace {

// A present, non-null member, or nothing.
const JSONValue* member(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  return value && !value->isNull() ? value : nullptr;
}

[[noreturn]] void wrongKind(std::string_view key, std::string_view expected) {
  throw JSONDecodeError(std::string(key) + ": expected " + std::string(expected));
}

std::optional<std::string> optionalString(const JSONValue& json, std::string_view key) {
  const JSONValue* value = member(json, key);
  if (!value) return std::nullopt;
  if (!value->stringPointer()) wrongKind(key, "a string");
  return *value->stringPointer();
}

std::string requiredString(const JSONValue& json, std::string_view key) {
  auto value = optionalString(json, key);
  if (!value) throw JSONDecodeError(std::string(key) + ": missing");
  return std::move(*value);
}

std::optional<std::int64_t> optionalInt(const JSONValue& json, std::string_view key) {
  const JSONValue* value = member(json, key);
  if (!value) return std::nullopt;
  auto number = value->intValue();
  if (!number) wrongKind(key, "an integer");
  return number;
}

std::optional<double> optionalNumber(const JSONValue& json, std::string_view key) {
  const JSONValue* value = member(json, key);
  if (!value) return std::nullopt;
  auto number = value->doubleValue();
  if (!number) wrongKind(key, "a number");
  return number;
}

std::optional<Instant> optionalDate(const JSONValue& json, std::string_view key) {
  const JSONValue* value = member(json, key);
  if (!value) return std::nullopt;
  return ISODate::decodeJSON(*value);
}

std::optional<JSONValue> optionalTree(const JSONValue& json, std::string_view key) {
  const JSONValue* value = member(json, key);
  if (!value) return std::nullopt;
  return *value;
}

void put(JSONValue& json, std::string key, const std::optional<std::string>& value) {
  if (value) json.set(std::move(key), *value);
}

}  // namespace

JSONValue DeployRecord::toJSON() const {
  JSONValue json = JSONValue::object();
  json.set("id", id);
  json.set("appId", appId);
  put(json, "pkg", pkg);
  json.set("lane", lane);
  json.set("platform", platform);
  json.set("startedAt", ISODate::string(startedAt));
  if (finishedAt) json.set("finishedAt", ISODate::string(*finishedAt));
  if (exitCode) json.set("exitCode", static_cast<long long>(*exitCode));
  json.set("status", status);
  json.set("bumpVersion", bumpVersion);
  if (rollout) json.set("rollout", *rollout);
  put(json, "versionBefore", versionBefore);
  put(json, "versionAfter", versionAfter);
  if (aabVersionCode) json.set("aabVersionCode", static_cast<long long>(*aabVersionCode));
  put(json, "aabVersionName", aabVersionName);
  put(json, "track", track);
  put(json, "releaseStatus", releaseStatus);
  put(json, "summary", summary);
  if (selection) json.set("selection", *selection);
  put(json, "selectionSummary", selectionSummary);
  if (uploadReceipt) json.set("uploadReceipt", *uploadReceipt);
  put(json, "releaseOutcome", releaseOutcome);
  put(json, "publicAvailability", publicAvailability);
  if (releaseReadiness) json.set("releaseReadiness", *releaseReadiness);
  if (nextActions) {
    JSONValue::Array actions;
    for (const auto& action : *nextActions) actions.emplace_back(action);
    json.set("nextActions", JSONValue(std::move(actions)));
  }
  return json;
}

DeployRecord DeployRecord::fromJSON(const JSONValue& json) {
  if (!json.objectValue()) throw JSONDecodeError("deploy record: expected an object");
  DeployRecord record;
  record.id = requiredString(json, "id");
  record.appId = requiredString(json, "appId");
  record.pkg = optionalString(json, "pkg");
  record.lane = requiredString(json, "lane");
  record.platform = optionalString(json, "platform").value_or("android");
  auto started = optionalDate(json, "startedAt");
  if (!started) throw JSONDecodeError("startedAt: missing");
  record.startedAt = *started;
  record.finishedAt = optionalDate(json, "finishedAt");
  record.exitCode = optionalInt(json, "exitCode");
  record.status = optionalString(json, "status").value_or("running");
  if (const JSONValue* bump = member(json, "bumpVersion")) {
    if (!bump->boolValue()) wrongKind("bumpVersion", "a boolean");
    record.bumpVersion = *bump->boolValue();
  }
  record.rollout = optionalNumber(json, "rollout");
  record.versionBefore = optionalString(json, "versionBefore");
  record.versionAfter = optionalString(json, "versionAfter");
  record.aabVersionCode = optionalInt(json, "aabVersionCode");
  record.aabVersionName = optionalString(json, "aabVersionName");
  record.track = optionalString(json, "track");
  record.releaseStatus = optionalString(json, "releaseStatus");
  record.summary = optionalString(json, "summary");
  record.selection = optionalTree(json, "selection");
  record.selectionSummary = optionalString(json, "selectionSummary");
  record.uploadReceipt = optionalTree(json, "uploadReceipt");
  record.releaseOutcome = optionalString(json, "releaseOutcome");
  record.publicAvailability = optionalString(json, "publicAvailability");
  record.releaseReadiness = optionalTree(json, "releaseReadiness");
  if (const JSONValue* actions = member(json, "nextActions")) {
    const JSONValue::Array* list = actions->arrayValue();
    if (!list) wrongKind("nextActions", "an array of strings");
    std::vector<std::string> texts;
    for (const auto& element : *list) {
      if (!element.stringPointer()) wrongKind("nextActions", "an array of strings");
      texts.push_back(*element.stringPointer());
    }
    record.nextActions = std::move(texts);
  }
  return record;
}

}  // namespace tw
