#pragma once
// The choices of a question card and the preview of a permission card, as plain values: which
// options are picked, what the Other fields hold, the answer map they make, and whether a
// prompt's detail previews as a diff.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TWExecution/AgentTranscript.hpp"

namespace tw {

class QuestionCardState {
 public:
  using Answers = std::map<std::string, std::vector<std::string>>;

  explicit QuestionCardState(std::vector<AgentQuestion> questions) : questions_(std::move(questions)) {}

  const std::vector<AgentQuestion>& questions() const { return questions_; }
  bool isPicked(const std::string& questionID, const std::string& label) const;
  const std::string& other(const std::string& questionID) const;
  void setOther(const std::string& questionID, std::string text);

  // Toggles (multi-select) or sets (single-select) the label; true when the card submits at once
  // (exactly one single-select question).
  bool choose(const std::string& questionID, const std::string& label);
  // Picked labels in option order, then the trimmed Other text; questions without either left out.
  Answers answers() const;
  bool complete() const { return answers().size() == questions_.size(); }
  // One single-select question submits by its choice; Answer shows only once Other holds text.
  bool showsAnswerButton() const;

 private:
  std::vector<AgentQuestion> questions_;
  std::map<std::string, std::set<std::string>> picked_;
  std::map<std::string, std::string> other_;
};

// A detail with any non-empty line starting with "+" or "-" is previewed as a diff.
bool permissionDetailIsDiff(const std::string& detail);

}  // namespace tw
