#include "TWIntegrations/AppStoreConnect/ASCWriteErrors.hpp"

#include <charconv>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWIntegrations/AppStoreConnect/ASCText.hpp"

namespace tw {

namespace {

std::string decimalString(std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

// The English text with its placeholders filled is the key of the string table.
std::string localizedText(const std::string& english) { return localized(english.c_str()); }

}  // namespace

ASCWritePassthroughError::ASCWritePassthroughError(std::int64_t status, std::string reason, std::string ascResponse)
    : status_(status), reason_(std::move(reason)), ascResponse_(std::move(ascResponse)) {
  description_ = reason_ + " (" + decimalString(status_) + "): " + ASCText::prefix(ascResponse_, describedCharacters);
}

AscBundleIdNotRegistered::AscBundleIdNotRegistered(std::string bundleId)
    : bundleId_(std::move(bundleId)),
      description_(localizedText("App Store Connect has no app for bundleId '" + bundleId_ + "'")) {}

std::string ascResponseText(std::string_view body) {
  const std::string text = ASCText::isValidUTF8(body) ? std::string(body) : std::string("<non-utf8>");
  try {
    const JSONValue value = JSONValue::parse(body);
    if (value.objectValue() != nullptr || value.arrayValue() != nullptr) return text;
  } catch (const JSONParseError&) {
  }
  try {
    return ASCText::escapingSlashes(JSONValue::object({{"raw", text}}).encoded(false));
  } catch (const JSONEncodeError&) {
    return text;
  }
}

std::string ASCWriteMessages::noApp(const std::string& bundleId) {
  return localizedText("no App Store Connect app found for bundleId '" + bundleId + "'");
}

std::string ASCWriteMessages::noEditableVersion() {
  return localized(
      "no editable App Store version found — create a new version in App Store Connect (or via the deploy flow) "
      "before pushing per-locale metadata");
}

std::string ASCWriteMessages::noLocalization(const std::string& locale) {
  return localizedText("no localization for locale '" + locale +
                       "' on the editable version — add the locale in App Store Connect first");
}

std::string ASCWriteMessages::noScreenshotVersion(const std::string& bundleId) {
  return localizedText("no App Store version on '" + bundleId + "' to check screenshots on");
}

std::string ASCWriteMessages::noAgeRatingDeclaration() {
  return localized("no ageRatingDeclaration on this app — register the app in App Store Connect first");
}

}  // namespace tw
