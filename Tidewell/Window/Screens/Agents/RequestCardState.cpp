#include "Tidewell/Window/Screens/Agents/RequestCardState.hpp"

#include <sstream>

#include "Tidewell/Window/Screens/Agents/ComposerText.hpp"

namespace tw {

namespace {

const AgentQuestion* questionWithID(const std::vector<AgentQuestion>& questions, const std::string& id) {
  for (const auto& question : questions) {
    if (question.id == id) return &question;
  }
  return nullptr;
}

bool singleSelectAlone(const std::vector<AgentQuestion>& questions) {
  return questions.size() == 1 && !questions.front().multiSelect;
}

}  // namespace

bool QuestionCardState::isPicked(const std::string& questionID, const std::string& label) const {
  const auto found = picked_.find(questionID);
  return found != picked_.end() && found->second.count(label) > 0;
}

const std::string& QuestionCardState::other(const std::string& questionID) const {
  static const std::string none;
  const auto found = other_.find(questionID);
  return found == other_.end() ? none : found->second;
}

void QuestionCardState::setOther(const std::string& questionID, std::string text) { other_[questionID] = std::move(text); }

bool QuestionCardState::choose(const std::string& questionID, const std::string& label) {
  const AgentQuestion* question = questionWithID(questions_, questionID);
  if (!question) return false;
  auto& set = picked_[questionID];
  if (question->multiSelect) {
    if (!set.erase(label)) set.insert(label);
  } else {
    set = {label};
  }
  return singleSelectAlone(questions_);
}

QuestionCardState::Answers QuestionCardState::answers() const {
  Answers answers;
  for (const auto& question : questions_) {
    std::vector<std::string> list;
    for (const auto& option : question.options) {
      if (isPicked(question.id, option.label)) list.push_back(option.label);
    }
    const std::string text = ComposerText::trimmed(other(question.id));
    if (!text.empty()) list.push_back(text);
    if (!list.empty()) answers[question.id] = std::move(list);
  }
  return answers;
}

bool QuestionCardState::showsAnswerButton() const {
  if (!singleSelectAlone(questions_)) return true;
  for (const auto& [id, text] : other_) {
    if (!text.empty()) return true;
  }
  return false;
}

bool permissionDetailIsDiff(const std::string& detail) {
  std::istringstream lines(detail);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && (line.front() == '+' || line.front() == '-')) return true;
  }
  return false;
}

}  // namespace tw
