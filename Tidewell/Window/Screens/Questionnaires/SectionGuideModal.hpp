#pragma once
// The click-by-click console guide of one questionnaire section: where the form lives (with copy
// and open), how to reach it, the cautions, and the steps with their answers, or the age-rating
// wizard. Writes nothing itself; the answer rows and the wizard write through the tab model.
#include <QDialog>

#include <functional>

#include "Tidewell/Window/Screens/Questionnaires/QuestionnaireSection.hpp"

class QPushButton;

namespace tw {

class QuestionnairesTabModel;
struct SectionGuide;

class SectionGuideModal final : public QDialog {
 public:
  static constexpr int copiedResetMs = 1200;

  SectionGuideModal(QuestionnairesTabModel& model, QuestionnaireSection section, std::function<void()> onClose,
                    QWidget* parent = nullptr);

  const SectionGuide* guide() const { return guide_; }
  std::string consoleName() const;
  std::string url() const { return url_; }

 protected:
  void reject() override;

 private:
  QWidget* makeHeader();
  QWidget* makeContent();
  QWidget* makeAgentHint(QWidget* parent);
  QWidget* makeUrlStrip(QWidget* parent);
  QWidget* makeNavigationStrip(QWidget* parent);
  QWidget* makeStepList(QWidget* parent);

  QuestionnairesTabModel& model_;
  QuestionnaireSection section_;
  std::function<void()> onClose_;
  const SectionGuide* guide_ = nullptr;
  std::string url_;
  QPushButton* copy_ = nullptr;
};

}  // namespace tw
