#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw::SettingsRules {

// The checks of the settings rows that the agent patch does not share; each accepts "".
std::optional<std::string> looseEmailProblem(std::string_view text);   // an at sign somewhere
std::optional<std::string> pagesBaseUrlProblem(std::string_view text);  // begins http:// or https://
std::optional<std::string> customEditorProblem(std::string_view text);  // required
// The organisation prefix: no message for a blank draft, else the app-creation rule.
std::optional<std::string> flutterOrgProblem(std::string_view draft);
// Two letters or nothing, with the section's own message.
std::optional<std::string> countryRowProblem(std::string_view text);
// A whole decimal number (optional sign) within a signed 64-bit integer; nothing otherwise.
std::optional<std::int64_t> wholeNumber(std::string_view text);
std::optional<std::string> staleMinutesRowProblem(std::string_view text);
// The legacy Play cache time: a whole number of seconds from 10 to 86400.
std::optional<std::string> playCacheTtlProblem(std::string_view text);

}  // namespace tw::SettingsRules
