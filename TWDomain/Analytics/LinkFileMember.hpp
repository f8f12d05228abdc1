#pragma once
#include <optional>
#include <string>
#include <type_traits>

#include "TWCore/JSONValue.hpp"

namespace tw::LinkFile {

// One optional member of a link-file entry. A member of the wrong type makes the whole file
// undecodable, so it throws.
template <class Value>
std::optional<Value> member(const JSONValue& entry, const char* key) {
  const JSONValue* value = entry[key];
  if (!value) return std::nullopt;
  std::optional<Value> read;
  if constexpr (std::is_same_v<Value, std::string>) read = value->stringValue();
  else if constexpr (std::is_same_v<Value, bool>) read = value->boolValue();
  else read = value->doubleValue();
  if (!read) throw JSONDecodeError(std::string(key) + ": wrong type");
  return read;
}

template <class Value>
void setMember(JSONValue& entry, const char* key, const std::optional<Value>& value) {
  if (value) entry.set(key, *value);
}

}  // namespace tw::LinkFile
