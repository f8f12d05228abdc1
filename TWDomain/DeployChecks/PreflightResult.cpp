#include "TWDomain/DeployChecks/PreflightResult.hpp"

namespace tw {

std::string toString(ManualStep step) {
  switch (step) {
    case ManualStep::playDeveloperAccount: return "playDeveloperAccount";
    case ManualStep::playApiAccess: return "playApiAccess";
    case ManualStep::playCreateApp: return "playCreateApp";
    case ManualStep::playRelease: return "playRelease";
    case ManualStep::appleDeveloperAccount: return "appleDeveloperAccount";
    case ManualStep::ascApiKey: return "ascApiKey";
    case ManualStep::ascCreateApp: return "ascCreateApp";
  }
  return "playDeveloperAccount";
}

namespace {

JSONValue preflightOptionalText(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

}  // namespace

JSONValue PreflightResult::toJSON() const {
  JSONValue checkList = JSONValue::array();
  for (const PreflightCheck& check : checks) {
    checkList.push(JSONValue::object({{"name", check.name},
                                      {"ok", check.ok},
                                      {"message", check.message},
                                      {"fix", preflightOptionalText(check.fix)},
                                      {"manualStep", check.manualStep ? JSONValue(toString(*check.manualStep)) : JSONValue()}}));
  }
  return JSONValue::object({{"appId", appId},
                            {"pkg", preflightOptionalText(pkg)},
                            {"ok", ok},
                            {"checks", std::move(checkList)},
                            {"rawStdout", preflightOptionalText(rawStdout)},
                            {"rawStderr", preflightOptionalText(rawStderr)},
                            {"cachedAt", ISODate::plain(cachedAt)},
                            {"serviceAccountAvailable", serviceAccountAvailable}});
}

}  // namespace tw
