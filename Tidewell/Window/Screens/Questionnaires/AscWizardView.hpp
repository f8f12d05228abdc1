#pragma once
// The App Store Connect age rating as a wizard of numbered screens: step tabs, Back and Next, and
// on each screen radio tables whose clicks write the answer at once through the tab model.
#include <QFrame>

#include <optional>
#include <vector>

#include "Tidewell/Window/Screens/Questionnaires/GuideStepText.hpp"

class QHBoxLayout;
class QVBoxLayout;
class QPushButton;

namespace tw {

class QuestionnairesTabModel;

class AscWizardView final : public QFrame {
 public:
  AscWizardView(QuestionnairesTabModel& model, const SectionGuide& guide, QWidget* parent = nullptr);

  const std::vector<WizardBucket>& buckets() const { return buckets_; }
  std::int64_t activeNum() const { return activeNum_; }
  int activeIndex() const;
  void setActiveNum(std::int64_t num);
  void goBack();
  void goNext();
  std::string stepLabel(std::int64_t num, bool active) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();
  QWidget* makeScreen(const WizardBucket& bucket);

  QuestionnairesTabModel& model_;
  const SectionGuide& guide_;
  std::vector<WizardBucket> buckets_;
  std::int64_t activeNum_ = 1;
  QHBoxLayout* tabs_ = nullptr;
  QVBoxLayout* screen_ = nullptr;
  QHBoxLayout* navigation_ = nullptr;
};

// One wizard row: the field and one radio per choice; a click writes at once.
class WizardRadioRow final : public QWidget {
 public:
  WizardRadioRow(QuestionnairesTabModel& model, ParsedStepItem item, std::vector<WizardOption> options,
                 QWidget* parent = nullptr);

  std::optional<OrderedJSON> currentValue() const;
  bool isSelected(const WizardOption& option) const;
  void choose(const WizardOption& option);
  bool pending() const { return pending_; }
  const std::optional<WizardOption>& optimistic() const { return optimistic_; }

 private:
  void storedChanged();
  void refresh();

  QuestionnairesTabModel& model_;
  ParsedStepItem item_;
  std::vector<WizardOption> options_;
  std::optional<WizardOption> optimistic_;
  bool pending_ = false;
  std::optional<OrderedJSON> lastValue_;
  std::vector<QPushButton*> cells_;
};

}  // namespace tw
