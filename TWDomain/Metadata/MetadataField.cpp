#include "TWDomain/Metadata/MetadataField.hpp"

#include "TWCore/Regex.hpp"

namespace tw {

namespace {

std::string_view trimmedTrailingNewlines(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::int64_t fieldScalarCount(std::string_view text) {
  std::int64_t count = 0;
  for (unsigned char byte : text)
    if ((byte & 0xC0) != 0x80) ++count;
  return count;
}

const JSONValue& required(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value) throw JSONDecodeError("metadata field: missing \"" + std::string(key) + "\"");
  return *value;
}

std::int64_t requiredInt(const JSONValue& json, std::string_view key) {
  auto value = required(json, key).intValue();
  if (!value) throw JSONDecodeError("metadata field: \"" + std::string(key) + "\" is not an integer");
  return *value;
}

std::string requiredString(const JSONValue& json, std::string_view key) {
  auto value = required(json, key).stringValue();
  if (!value) throw JSONDecodeError("metadata field: \"" + std::string(key) + "\" is not a text");
  return *value;
}

}  // namespace

std::int64_t MetadataField::charCount(std::string_view text) {
  std::string_view trimmed = trimmedTrailingNewlines(text);
  if (Regex::isValidUTF8(trimmed)) return fieldScalarCount(trimmed);
  return fieldScalarCount(Regex::repairedUTF8(trimmed));
}

JSONValue MetadataField::toJSON() const {
  JSONValue::Array warningList;
  for (const auto& warning : warnings) warningList.emplace_back(warning);
  return JSONValue::object({{"content", content},
                            {"charLen", charLen},
                            {"byteLen", byteLen},
                            {"limit", limit},
                            {"hash", hash},
                            {"warnings", JSONValue(std::move(warningList))}});
}

MetadataField MetadataField::fromJSON(const JSONValue& json) {
  if (!json.objectValue()) throw JSONDecodeError("metadata field: not an object");
  MetadataField field;
  field.content = requiredString(json, "content");
  field.charLen = requiredInt(json, "charLen");
  field.byteLen = requiredInt(json, "byteLen");
  field.limit = requiredInt(json, "limit");
  field.hash = requiredString(json, "hash");
  const JSONValue::Array* list = required(json, "warnings").arrayValue();
  if (!list) throw JSONDecodeError("metadata field: \"warnings\" is not an array");
  for (const auto& element : *list) {
    auto text = element.stringValue();
    if (!text) throw JSONDecodeError("metadata field: a warning is not a text");
    field.warnings.push_back(*text);
  }
  return field;
}

MetadataField MetadataField::masked() const {
  MetadataField copy = *this;
  if (!copy.content.empty()) copy.content = std::string(maskedContent);
  return copy;
}

}  // namespace tw
