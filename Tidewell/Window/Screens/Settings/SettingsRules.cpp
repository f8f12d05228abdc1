#include "Tidewell/Window/Screens/Settings/SettingsRules.hpp"

#include <charconv>

#include "TWCore/Localization.hpp"
#include "TWCore/SettingsValidation.hpp"
#include "TWDomain/PortfolioCreate.hpp"

namespace tw::SettingsRules {

std::optional<std::string> looseEmailProblem(std::string_view text) {
  if (text.empty() || text.find('@') != std::string_view::npos) return std::nullopt;
  return TW_L("expected an email address", "Settings validation of an e-mail field");
}

std::optional<std::string> pagesBaseUrlProblem(std::string_view text) {
  if (text.empty() || text.starts_with("https://") || text.starts_with("http://")) return std::nullopt;
  return TW_L("expected an http(s) URL", "Settings validation of a URL field");
}

std::optional<std::string> customEditorProblem(std::string_view text) {
  if (!text.empty()) return std::nullopt;
  return TW_L("the app name is required for the custom preset", "Settings validation of the editor");
}

std::optional<std::string> flutterOrgProblem(std::string_view draft) {
  if (draft.find_first_not_of(" \t") == std::string_view::npos) return std::nullopt;
  return PortfolioCreate::validateOrg(draft);
}

std::optional<std::string> countryRowProblem(std::string_view text) {
  if (!SettingsValidation::countryProblem(text)) return std::nullopt;
  return TW_L("A 2-letter country code, like us, kr or jp", "Settings validation of the competitors country");
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> staleMinutesRowProblem(std::string_view text) {
  const auto minutes = wholeNumber(text);
  if (minutes && !SettingsValidation::staleMinutesProblem(*minutes)) return std::nullopt;
  return TW_L("1–1440 minutes", "Settings validation of the store-state refresh age");
}

std::optional<std::string> playCacheTtlProblem(std::string_view text) {
  const auto seconds = wholeNumber(text);
  if (seconds && !SettingsValidation::cacheTtlProblem(*seconds)) return std::nullopt;
  return TW_L("must be 10 – 86400", "Settings validation of the legacy Play cache time");
}

}  // namespace tw::SettingsRules
