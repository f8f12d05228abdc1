#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tw {

// The answers the review-prompt skill would otherwise ask for, and the text of lines they are
// handed over as.
struct ReviewPromptAnswers {
  std::string mode = "detect";
  std::string gate = "after_n_launches";
  int launchesN = 5;
  std::string reward;

  // (key, label) in the pickers' order.
  static const std::vector<std::pair<std::string, std::string>>& modes();
  static const std::vector<std::pair<std::string, std::string>>& engagementGates();
  // "mode: …" then, when implementing, the gate, the launches and the quoted reward.
  std::string answersText() const;
};

}  // namespace tw
