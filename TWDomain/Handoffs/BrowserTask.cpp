#include "TWDomain/Handoffs/BrowserTask.hpp"

namespace tw {

const std::vector<BrowserTask>& BrowserTasks::allCases() {
  static const std::vector<BrowserTask> cases{BrowserTask::playApiAccess, BrowserTask::playCreateApp,
                                              BrowserTask::playRelease, BrowserTask::ascApiKey,
                                              BrowserTask::ascCreateApp};
  return cases;
}

std::string_view BrowserTasks::rawValue(BrowserTask task) {
  switch (task) {
    case BrowserTask::playApiAccess: return "browser_play_api_access";
    case BrowserTask::playCreateApp: return "browser_play_create_app";
    case BrowserTask::playRelease: return "browser_play_release";
    case BrowserTask::ascApiKey: return "browser_asc_api_key";
    case BrowserTask::ascCreateApp: break;
  }
  return "browser_asc_create_app";
}

std::optional<BrowserTask> BrowserTasks::fromRawValue(std::string_view text) {
  for (const BrowserTask task : allCases())
    if (rawValue(task) == text) return task;
  return std::nullopt;
}

std::string_view BrowserTasks::skill(BrowserTask task) {
  switch (task) {
    case BrowserTask::playApiAccess: return "kel-play-api-access-browser";
    case BrowserTask::playCreateApp: return "kel-play-create-app-browser";
    case BrowserTask::playRelease: return "kel-play-release-browser";
    case BrowserTask::ascApiKey: return "kel-asc-api-key-browser";
    case BrowserTask::ascCreateApp: break;
  }
  return "kel-asc-create-app-browser";
}

bool BrowserTasks::isAccountLevel(BrowserTask task) {
  return task == BrowserTask::playApiAccess || task == BrowserTask::ascApiKey;
}

const std::map<std::string, std::string>& BrowserTasks::paramHelp(BrowserTask task) {
  static const std::map<BrowserTask, std::map<std::string, std::string>> help{
      {BrowserTask::playApiAccess, {{"projectId", "optional \u2014 an existing Cloud project id to reuse"}}},
      {BrowserTask::playCreateApp,
       {{"aabPath", "optional \u2014 the AAB to upload (default: the skill builds one)"},
        {"defaultLanguage", "optional \u2014 Play's default listing language (e.g. ko-KR)"}}},
      {BrowserTask::playRelease, {{"goal", "closed_testing | production (default production)"}}},
      {BrowserTask::ascApiKey, {}},
      {BrowserTask::ascCreateApp,
       {{"sku", "optional \u2014 the SKU (default: the app id)"}, {"primaryLanguage", "optional \u2014 e.g. Korean"}}},
  };
  return help.at(task);
}

}  // namespace tw
