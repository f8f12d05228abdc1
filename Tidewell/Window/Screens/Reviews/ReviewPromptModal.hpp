#pragma once
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "Tidewell/Window/Screens/Reviews/ReviewPromptAnswers.hpp"

class QWidget;

namespace tw {

class MenuPicker;
class RadioPicker;
class TWStepper;

// Answers the in-app review-prompt skill's questions before the agent runs it. The footer that
// hands the answers to the agent is the shared skill-prompt footer; `footer` builds it from the
// answers text (none: a notice says where it will be).
class ReviewPromptModal final : public QDialog {
 public:
  using Footer = std::function<QWidget*(std::function<std::string()> answersText, QWidget* parent)>;

  ReviewPromptModal(std::string agentName, Footer footer, QWidget* parent = nullptr);

  const ReviewPromptAnswers& answers() const { return answers_; }

 private:
  void render();

  ReviewPromptAnswers answers_;
  RadioPicker* mode_ = nullptr;
  QWidget* implement_ = nullptr;
  MenuPicker* gate_ = nullptr;
  QWidget* launches_ = nullptr;
  TWStepper* stepper_ = nullptr;
};

}  // namespace tw
