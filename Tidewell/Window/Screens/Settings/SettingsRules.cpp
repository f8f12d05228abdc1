#include "Tidewell/Window/Screens/Settings/SettingsRules.hpp"

#include "TWCore/Localization.hpp"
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

}  // namespace tw::SettingsRules
