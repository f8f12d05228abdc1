#include "Tidewell/Window/Screens/Reviews/ReviewPromptAnswers.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"

namespace tw {

const std::vector<std::pair<std::string, std::string>>& ReviewPromptAnswers::modes() {
  static const std::vector<std::pair<std::string, std::string>> table{
      {"detect", localized("Detect existing prompt and rewrite copy only")},
      {"implement", localized("Implement a new prompt")}};
  return table;
}

const std::vector<std::pair<std::string, std::string>>& ReviewPromptAnswers::engagementGates() {
  static const std::vector<std::pair<std::string, std::string>> table{
      {"after_n_launches", localized("After N launches")},
      {"after_positive_action", localized("After a positive in-app action")},
      {"settings_entry", localized("Settings entry (manual)")},
      {"exit_dialog", localized("Exit dialog")}};
  return table;
}

std::string ReviewPromptAnswers::answersText() const {
  std::string text = "mode: " + mode;
  if (mode != "implement") return text;
  text += "\nengagement_gate: " + gate;
  if (gate == "after_n_launches") text += "\nlaunches_n: " + std::to_string(launchesN);
  std::string quoted = trimmingWhitespaceAndNewlines(reward);
  std::replace(quoted.begin(), quoted.end(), '"', '\'');
  text += "\nreward: \"" + (quoted.empty() ? std::string("(none)") : quoted) + "\"";
  return text;
}

}  // namespace tw
