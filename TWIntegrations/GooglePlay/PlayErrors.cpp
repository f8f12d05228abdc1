#include "TWIntegrations/GooglePlay/PlayErrors.hpp"

#include "TWCore/Regex.hpp"
#include "TWIntegrations/Google/GoogleAPIError.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"

namespace tw {

namespace {
constexpr std::size_t bodyCharactersInText = 200;
}

PlayHTTPError::PlayHTTPError(std::int64_t status, std::string body, std::optional<std::string> context)
    : status_(status), body_(std::move(body)), context_(std::move(context)) {
  text_ = "HTTP " + GoogleText::decimal(status_) + ": ";
  if (context_) text_ += *context_ + ": ";
  if (auto message = GoogleAPIError::parse(body_)) {
    text_ += *message;
  } else {
    text_ += GoogleText::characterPrefix(body_, bodyCharactersInText);
  }
}

std::string PlayHTTPError::bodyText(std::string_view bytes) {
  return Regex::isValidUTF8(bytes) ? std::string(bytes) : std::string("<non-utf8>");
}

PlayPackageNotRegistered::PlayPackageNotRegistered(std::string packageName)
    : packageName_(std::move(packageName)), text_("Play has no record of package '" + packageName_ + "'") {}

}  // namespace tw
