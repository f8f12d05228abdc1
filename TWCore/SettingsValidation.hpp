#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWCore/SettingsPatch.hpp"

namespace tw::SettingsValidation {

// One refused value: the dotted key path in the patch ("apple.reviewContact.emailAddress") or a
// bare top-level key, and the explanation.
struct Problem {
  std::string field;
  std::string message;

  bool operator==(const Problem&) const = default;
  JSONValue toJSON() const;
};

// The patch built from an agent's JSON and every problem found, in the order found. The patch is
// usable only when `problems` is empty: its values may be unchecked or refused.
struct AgentPatchResult {
  GeneralPatch patch;
  std::vector<Problem> problems;
};

// Single-value checks: the message when the value is refused, nothing when it is accepted. The
// empty text is accepted by every text check (the setting is not set).
std::optional<std::string> teamIdProblem(std::string_view text);
std::optional<std::string> emailProblem(std::string_view text);
std::optional<std::string> urlProblem(std::string_view text);
std::optional<std::string> staleMinutesProblem(std::int64_t minutes);
std::optional<std::string> cacheTtlProblem(std::int64_t seconds);
std::optional<std::string> folderNamesProblem(const std::vector<std::string>& names);
std::optional<std::string> countryProblem(std::string_view text);
std::optional<std::string> languageProblem(std::string_view text);

// True when the text is an e-mail address by the pattern of emailProblem (the empty text is not).
bool isEmailAddress(std::string_view text);

// Preset id -> the application that opens a project folder.
const std::map<std::string, std::string>& editorPresets();
// The preset ids above and "custom".
const std::set<std::string>& editorPresetIds();
// The top-level keys an agent patch may carry, in the order they are examined.
const std::vector<std::string>& patchableSections();

// Turns the members of an agent's JSON object into a GeneralPatch, collecting problems. Never
// throws; a section of the wrong JSON type ends the examination.
AgentPatchResult applyAgentPatch(const JSONValue::Object& patch);

// Script overrides name programs that are run later: each must be, after "~" expansion, the
// absolute path of an existing regular file. One problem per refused entry, field "skills.<name>",
// in ascending name order.
std::vector<Problem> scriptOverrideProblems(const std::map<std::string, std::string>& skills);

}  // namespace tw::SettingsValidation
