#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TWCore/JSONValue.hpp"

// Reading the crash records' JSON: required keys throw JSONDecodeError naming the key, optional
// ones read as absent when missing or null.
namespace tw::CrashJSONReading {

std::string requiredText(const JSONValue& json, std::string_view key);
std::int64_t requiredInt(const JSONValue& json, std::string_view key);
std::optional<std::string> optionalText(const JSONValue& json, std::string_view key);
std::optional<std::int64_t> optionalInt(const JSONValue& json, std::string_view key);
JSONValue optionalToJSON(const std::optional<std::string>& value);
JSONValue optionalToJSON(const std::optional<std::int64_t>& value);

}  // namespace tw::CrashJSONReading
