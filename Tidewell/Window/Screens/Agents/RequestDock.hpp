#pragma once
// The strip in which the person answers what a structured agent session waits for: a permission
// request (Allow, Always allow, Deny) or questions with options. Every control carries the id of
// the request it was built for; input is ignored for 400 ms after the request appears, and the
// first decision disables the card, so a double click never answers a request nobody has seen.
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "TWExecution/AgentTranscript.hpp"
#include "Tidewell/Window/Screens/Agents/RequestCardState.hpp"
#include "Tidewell/Window/Screens/Agents/RequestDockGate.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tw {

class TerminalSessionModel;

class RequestDock final : public QWidget {
 public:
  using Respond = std::function<void(const AgentRequest&, const AgentDecision&)>;
  using Clock = RequestDockGate::Clock;

  // `respond` defaults to the session model's; `now` to the steady clock.
  RequestDock(TerminalSessionModel& model, AgentRequest request, int more, Respond respond = {},
              std::function<Clock::time_point()> now = {}, QWidget* parent = nullptr);

  const AgentRequest& request() const { return request_; }
  bool decided() const { return gate_.decided(); }
  // Escape while this dock shows: a permission is denied, a question skipped. False once decided.
  bool escape();
  // The Allow shortcut: ignored while focus is in a non-empty text field.
  void allowShortcut();
  const QuestionCardState* questionState() const { return questions_.get(); }
  void setMore(int more);

 private:
  void buildPermission(const AgentPermissionPrompt& prompt, const std::string& label);
  void buildQuestions(const std::vector<AgentQuestion>& questions, const std::string& label);
  void decide(const std::string& controlRequestID, const AgentDecision& decision);
  void submitAnswers(const std::string& controlRequestID);
  void refreshQuestions();

  AgentRequest request_;
  Respond respond_;
  std::function<Clock::time_point()> now_;
  RequestDockGate gate_;
  QWidget* card_ = nullptr;
  std::unique_ptr<QuestionCardState> questions_;
  struct OptionButton {
    std::string questionID;
    std::string label;
    bool multiSelect = false;
    QPushButton* button = nullptr;
  };
  std::vector<OptionButton> options_;
  QPushButton* answer_ = nullptr;
  QLabel* more_ = nullptr;
};

}  // namespace tw
