#include "Tidewell/Window/Screens/Reviews/ReviewPromptModal.hpp"

#include "Tidewell/Window/Screens/Reviews/ReviewsQtText.hpp"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Controls/MenuPicker.hpp"
#include "Tidewell/Window/Kit/Controls/RadioPicker.hpp"
#include "Tidewell/Window/Kit/Controls/TWStepper.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"

namespace tw {

namespace {

using reviews_ui::qs;

std::vector<PickerOption> options(const std::vector<std::pair<std::string, std::string>>& table) {
  std::vector<PickerOption> made;
  for (const auto& [key, label] : table) made.push_back({qs(label), QVariant(qs(key))});
  return made;
}

}  // namespace

ReviewPromptModal::ReviewPromptModal(std::string agentName, Footer footer, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("review-prompt-sheet"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(620);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(12);
  column->addWidget(new SheetTitleBar(localized("Configure: Add In-App Review Prompt"),
                                      localized("Answer the skill's questions here; ") + agentName +
                                          localized(" does the rest in the embedded session."),
                                      "star.fill", Theme::toneColor(Theme::Tone::caution), nullptr, this));

  mode_ = new RadioPicker(qs(localized("Mode")),
                          {[this] { return QVariant(qs(answers_.mode)); },
                           [this](const QVariant& value) {
                             answers_.mode = value.toString().toStdString();
                             render();
                           }},
                          8, options(ReviewPromptAnswers::modes()), this);
  mode_->setObjectName(QStringLiteral("review-prompt-mode"));
  column->addWidget(mode_);

  implement_ = new QWidget(this);
  auto* fields = new QVBoxLayout(implement_);
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setSpacing(12);
  gate_ = new MenuPicker(qs(localized("Engagement gate")),
                         {[this] { return QVariant(qs(answers_.gate)); },
                          [this](const QVariant& value) {
                            answers_.gate = value.toString().toStdString();
                            render();
                          }},
                         options(ReviewPromptAnswers::engagementGates()), implement_);
  gate_->setObjectName(QStringLiteral("review-prompt-gate"));
  fields->addWidget(gate_);
  auto* launchesLabel = new PlainLabel(implement_);
  stepper_ = new TWStepper({[this] { return answers_.launchesN; },
                            [this, launchesLabel](const int& value) {
                              answers_.launchesN = value;
                              launchesLabel->setText(qs(localized("Launches before showing: ") + std::to_string(value)));
                            }},
                           1, 50, 1, launchesLabel, implement_);
  launchesLabel->setText(qs(localized("Launches before showing: ") + std::to_string(answers_.launchesN)));
  stepper_->setObjectName(QStringLiteral("review-prompt-launches"));
  launches_ = stepper_;
  fields->addWidget(stepper_);
  auto* reward = new QPlainTextEdit(implement_);
  reward->setObjectName(QStringLiteral("review-prompt-reward"));
  reward->setPlaceholderText(qs(localized("Reward (optional)")));
  reward->setAccessibleName(qs(localized("Reward for reviewing")));
  reward->setFixedHeight(64);
  connect(reward, &QPlainTextEdit::textChanged, this, [this, reward] { answers_.reward = reward->toPlainText().toStdString(); });
  fields->addWidget(reward);
  auto* warning = new PlainLabel(
      qs(localized("Leave this blank: Google Play and the App Store both forbid rewarding people for ratings or reviews, "
                   "and apps get rejected for it. A thank-you message is fine.")),
      implement_);
  warning->setObjectName(QStringLiteral("review-prompt-reward-notice"));
  warning->setWordWrap(true);
  warning->setFont(Theme::calloutFont());
  warning->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::caution))));
  fields->addWidget(warning);
  column->addWidget(implement_);

  if (footer) {
    column->addWidget(footer([this] { return answers_.answersText(); }, this));
  } else {
    auto* slot = new InlineNotice("info.circle", Theme::Tone::info, localized("The skill-prompt footer opens here"),
                                  localized("Cancel, \"Run without filling in\" and \"Run with these values\" come with "
                                            "the shared skill-prompt footer."),
                                  nullptr, this);
    slot->setObjectName(QStringLiteral("review-prompt-footer-slot"));
    column->addWidget(slot);
  }
  render();
}

void ReviewPromptModal::render() {
  const bool implementing = answers_.mode == "implement";
  implement_->setVisible(implementing);
  launches_->setVisible(implementing && answers_.gate == "after_n_launches");
  mode_->refresh();
  stepper_->refresh();
  adjustSize();
}

}  // namespace tw
