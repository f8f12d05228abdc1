#pragma once
// The prompt that hands a browser task to a coding agent: where the work stands, the facts it
// needs, the shipped browser skill to use, and the rule that the person does every password,
// verification, payment and agreement. English, not localized.
#include <map>
#include <optional>
#include <string>

#include "TWDomain/Handoffs/BrowserTask.hpp"

namespace tw {

struct BrowserTaskPrompt {
  struct Context {
    std::optional<std::string> appName;
    std::optional<std::string> appId;
    std::optional<std::string> projectRoot;
    std::optional<std::string> androidPackage;
    std::optional<std::string> iosBundleId;
    std::optional<std::string> googleAccount;
    std::map<std::string, std::string> params;
  };

  // Never fails. Callers check that the values are single lines before they get here.
  static std::string build(BrowserTask task, const Context& context);
};

}  // namespace tw
