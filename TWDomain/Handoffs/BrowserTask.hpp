#pragma once
// The store chores that only a browser skill, working in the person's Chrome, can do for the
// application: each names its shipped skill and the parameters a hand-off of it accepts.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum class BrowserTask { playApiAccess, playCreateApp, playRelease, ascApiKey, ascCreateApp };

struct BrowserTasks {
  static const std::vector<BrowserTask>& allCases();
  static std::string_view rawValue(BrowserTask task);
  // Exact, case-sensitive; none for any other text.
  static std::optional<BrowserTask> fromRawValue(std::string_view text);
  static std::string_view skill(BrowserTask task);
  // Account-level tasks act on the developer account and run in the portfolio session.
  static bool isAccountLevel(BrowserTask task);
  // Parameter name -> one-line help shown to agents.
  static const std::map<std::string, std::string>& paramHelp(BrowserTask task);
};

}  // namespace tw
