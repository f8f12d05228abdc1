#pragma once
// The runbook of each set-up task, written for an agent working through it with the person, and
// the setup_guide answer built from it: the JSON object and its Markdown rendering.
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Onboarding/SetupTask.hpp"

namespace tw::SetupTaskGuide {

inline constexpr const char* toolName = "setup_guide";

struct App {
  std::string appId;
  std::string name;
  std::optional<std::string> projectPath;
  std::optional<std::string> androidPackage;
  std::optional<std::string> iosBundleId;
  std::optional<std::string> storeTargets;  // "both", "android", "ios"
  bool operator==(const App&) const = default;

  JSONValue json() const;
};

struct Plan {
  std::string title;
  std::string goal;
  JSONValue::Array steps;
  std::vector<std::string> personOnly;
  std::optional<std::string> skill;
  JSONValue verify;
  std::string afterwards;
};

// "do" always; "tool" when given; "args" only with a tool and when not empty; "note" when given.
JSONValue step(const std::string& text, const std::optional<std::string>& tool = std::nullopt,
               const JSONValue& args = JSONValue::object(), const std::optional<std::string>& note = std::nullopt);
const std::vector<std::string>& rules();
std::string appAfterwards(const std::string& appId);
// The first-app guide's steps with their own "step" name moved under "phase".
JSONValue::Array guideSteps(const JSONValue::Array& steps);

Plan plan(SetupTask task, const std::optional<App>& app);
Plan extrasPlan(SetupTask task, const std::optional<App>& app);

// The setup_guide object: the plan field by field, numbered steps, the rules, and the app,
// skill and status when present.
JSONValue json(SetupTask task, const std::optional<App>& app, const std::optional<JSONValue>& status);
// The Markdown form of such an object; a value that is not an object renders every field empty.
std::string render(const JSONValue& guide);
std::string argsText(const JSONValue* args);
std::string argText(const std::string& key, const JSONValue& args);

}  // namespace tw::SetupTaskGuide
