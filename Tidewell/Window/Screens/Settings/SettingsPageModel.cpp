#include "Tidewell/Window/Screens/Settings/SettingsPageModel.hpp"

namespace tw {

const std::map<std::string, int>& SettingsPageModel::sectionStages() {
  static const std::map<std::string, int> stages{
      {"roots", 0},        {"coding-agent", 0},   {"flutter", 2},        {"credentials", 3}, {"signing", 5},
      {"competitors", 8},  {"github-pages", 9},   {"notifications", 10}, {"legacy", 12},     {"agent", 13},
  };
  return stages;
}

const std::set<std::string>& SettingsPageModel::knownSections() {
  static const std::set<std::string> known{"roots",        "coding-agent",  "flutter", "credentials", "signing",
                                           "competitors", "github-pages", "notifications", "agent"};
  return known;
}

int SettingsPageModel::stageOf(const std::string& anchor) {
  const auto found = sectionStages().find(anchor);
  return found == sectionStages().end() ? 0 : found->second;
}

bool SettingsPageModel::advance() {
  if (stage_ >= lastStage) return false;
  ++stage_;
  return stage_ < lastStage;
}

}  // namespace tw
