#include "TWIntegrations/Google/GoogleAPIError.hpp"

#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"

namespace tw {

std::optional<std::string> GoogleAPIError::parse(std::string_view body) {
  const auto brace = body.find('{');
  if (brace == std::string_view::npos) return std::nullopt;
  const auto document = GoogleText::parseJSON(GoogleText::repairedUTF8(body.substr(brace)));
  if (!document || !document->objectValue()) return std::nullopt;
  const JSONValue* error = (*document)["error"];
  if (error == nullptr) return std::nullopt;

  if (const std::string* code = error->stringPointer()) {
    if (auto description = GoogleText::text(*document, "error_description")) {
      return *code + ": " + GoogleText::trimmedWhitespaceAndNewlines(*description);
    }
    return *code;
  }
  if (!error->objectValue()) return std::nullopt;
  const auto rawMessage = GoogleText::text(*error, "message");
  if (!rawMessage) return std::nullopt;
  const std::string message = GoogleText::trimmedWhitespaceAndNewlines(*rawMessage);
  if (message.empty()) return std::nullopt;
  std::optional<std::string> prefix = GoogleText::text(*error, "status");
  if (!prefix) {
    if (auto errors = GoogleText::arrayOfObjects(*error, "errors"); errors && !errors->empty()) {
      prefix = GoogleText::text(errors->front(), "reason");
    }
  }
  return prefix ? *prefix + ": " + message : message;
}

std::string GoogleAPIError::message(std::string_view body, std::size_t limit) {
  if (auto parsed = parse(body)) return *parsed;
  return GoogleText::characterPrefix(GoogleText::repairedUTF8(body), limit);
}

}  // namespace tw
