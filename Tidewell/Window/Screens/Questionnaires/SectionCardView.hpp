#pragma once
// One questionnaire section as a card of the Questionnaires tab: icon, name, status badge, review
// markers, the way into its console guide, the per-section fill and the submitted mark; and the
// card's placeholder while the answers load.
#include <QFrame>

#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnaireSection.hpp"
#include "Tidewell/Window/Screens/Questionnaires/SectionCardValues.hpp"

class QPushButton;

namespace tw {

class QuestionnairesTabModel;

// The section's symbol and tint, as the cards and the guide's header show them.
const char* sectionSystemImage(const std::string& sectionId);
QColor sectionTint(const std::string& sectionId);

class SectionCardView final : public QFrame {
 public:
  SectionCardView(QuestionnairesTabModel& model, QuestionnaireSection section, const QuestionnaireStateSnapshot& state,
                  QWidget* parent = nullptr);

  const SectionCardValues& values() const { return values_; }
  bool hasGuide() const { return hasGuide_; }
  bool hovering() const { return hovering_; }
  // Opens the section's guide; nothing when the section has none.
  void openGuide();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeMarkerList();
  QWidget* makeActionRow();

  QuestionnairesTabModel& model_;
  QuestionnaireSection section_;
  SectionCardValues values_;
  bool hasGuide_ = false;
  bool hovering_ = false;
};

class SectionCardSkeleton final : public QFrame {
 public:
  SectionCardSkeleton(const QuestionnairesTabModel& model, const QuestionnaireSection& section,
                      QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tw
