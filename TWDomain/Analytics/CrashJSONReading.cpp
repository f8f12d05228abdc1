#include "TWDomain/Analytics/CrashJSONReading.hpp"

namespace tw::CrashJSONReading {

namespace {
const JSONValue& presentCrashJSONValue(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value) throw JSONDecodeError("missing key " + std::string(key));
  return *value;
}
}  // namespace

std::string requiredText(const JSONValue& json, std::string_view key) {
  if (auto text = presentCrashJSONValue(json, key).stringValue()) return *text;
  throw JSONDecodeError(std::string(key) + ": expected a text");
}

std::int64_t requiredInt(const JSONValue& json, std::string_view key) {
  if (auto number = presentCrashJSONValue(json, key).intValue()) return *number;
  throw JSONDecodeError(std::string(key) + ": expected an integer");
}

std::optional<std::string> optionalText(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value || value->isNull()) return std::nullopt;
  if (auto text = value->stringValue()) return text;
  throw JSONDecodeError(std::string(key) + ": expected a text");
}

std::optional<std::int64_t> optionalInt(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value || value->isNull()) return std::nullopt;
  if (auto number = value->intValue()) return number;
  throw JSONDecodeError(std::string(key) + ": expected an integer");
}

JSONValue optionalToJSON(const std::optional<std::string>& value) { return value ? JSONValue(*value) : JSONValue(); }

JSONValue optionalToJSON(const std::optional<std::int64_t>& value) {
  return value ? JSONValue(static_cast<long long>(*value)) : JSONValue();
}

}  // namespace tw::CrashJSONReading
