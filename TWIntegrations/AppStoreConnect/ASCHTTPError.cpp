#include "TWIntegrations/AppStoreConnect/ASCHTTPError.hpp"

#include <charconv>

#include "TWIntegrations/AppStoreConnect/ASCText.hpp"

namespace tw {

namespace {

std::string decimal(std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

// The message of the first JSON:API error, when the document has one with a title or detail.
std::optional<std::string> firstErrorMessage(const JSONValue::Object& object) {
  const auto it = object.find("errors");
  if (it == object.end()) return std::nullopt;
  const JSONValue::Array* errors = it->second.arrayValue();
  if (errors == nullptr || errors->empty()) return std::nullopt;
  for (const JSONValue& element : *errors) {
    if (element.objectValue() == nullptr) return std::nullopt;
  }
  const JSONValue& first = errors->front();
  const JSONValue* titleValue = first["title"];
  const JSONValue* detailValue = first["detail"];
  const std::string* title = titleValue ? titleValue->stringPointer() : nullptr;
  const std::string* detail = detailValue ? detailValue->stringPointer() : nullptr;
  if (title && detail) return *title + ": " + *detail;
  if (title) return *title;
  if (detail) return *detail;
  return std::nullopt;
}

std::optional<JSONValue> parsed(std::string_view bytes) {
  try {
    return JSONValue::parse(bytes);
  } catch (const JSONParseError&) {
    return std::nullopt;
  }
}

}  // namespace

ASCHTTPError::ASCHTTPError(std::int64_t status, std::string detail)
    : status_(status), detail_(std::move(detail)) {
  description_ = "ASC HTTP " + decimal(status_);
  if (!detail_.empty()) description_ += ": " + detail_;
}

std::string ASCErrorDetail::fromBody(std::string_view body) {
  if (auto value = parsed(body)) {
    if (const JSONValue::Object* object = value->objectValue(); object != nullptr && !object->empty()) {
      return fromObject(*object);
    }
  }
  if (!ASCText::isValidUTF8(body)) return {};
  return ASCText::prefix(body, maxCharacters);
}

std::string ASCErrorDetail::fromObject(const JSONValue::Object& object) {
  if (auto message = firstErrorMessage(object)) return *message;
  if (object.empty()) return {};
  std::string compact;
  try {
    compact = ASCText::escapingSlashes(JSONValue(object).encoded(false));
  } catch (const JSONEncodeError&) {
    return {};
  }
  if (!ASCText::isValidUTF8(compact)) return {};
  return ASCText::prefix(compact, maxCharacters);
}

std::optional<std::string> ASCErrorDetail::parse(std::string_view text) {
  auto value = parsed(text);
  if (!value) return std::nullopt;
  const JSONValue::Object* object = value->objectValue();
  if (object == nullptr) return std::nullopt;
  return firstErrorMessage(*object);
}

std::string ASCErrorDetail::fromText(std::string_view text) { return fromBody(text); }

}  // namespace tw
