#pragma once
// One answer a guide step names: its leaf key, the stored value as a badge, an inline editor for
// true/false, text and choice answers with its own Save, and the chips or data-type cards of
// structured values. The write goes through the tab model.
#include <QWidget>

#include <optional>

#include "TWDomain/Questionnaires/OrderedJSON.hpp"
#include "TWDomain/Questionnaires/SectionGuide.hpp"

class QLineEdit;
class QPushButton;
class QComboBox;
class QVBoxLayout;

namespace tw {

class QuestionnairesTabModel;
class StatusBadge;
class TWCheckbox;

class AnswerRowView final : public QWidget {
 public:
  AnswerRowView(QuestionnairesTabModel& model, AnswerRef answer, std::optional<ChoiceRenderer> renderChoice,
                QWidget* parent = nullptr);

  std::optional<OrderedJSON> storedAnswer() const;
  std::optional<OrderedJSON> localValue() const;
  bool isDirty() const;
  bool pending() const { return pending_; }
  void save();

 private:
  void modelChanged();
  void seed();
  void refreshDisplay();
  void rebuildDetail();
  void edited();

  QuestionnairesTabModel& model_;
  AnswerRef answer_;
  std::optional<ChoiceRenderer> renderChoice_;
  std::string localText_;
  bool localBool_ = false;
  std::string localEnum_;
  bool pending_ = false;
  bool touched_ = false;
  std::optional<OrderedJSON> lastStored_;

  StatusBadge* badge_ = nullptr;
  TWCheckbox* checkbox_ = nullptr;
  QLineEdit* field_ = nullptr;
  QComboBox* menu_ = nullptr;
  QPushButton* save_ = nullptr;
  QVBoxLayout* detail_ = nullptr;
};

// Labels in a wrapping row of small monospaced chips.
QWidget* makeFlowChips(const std::vector<std::string>& labels, QWidget* parent);
// One card per data type of a privacy form's list.
QWidget* makeDataTypeBreakdown(const OrderedJSON::Array& items, QWidget* parent);

}  // namespace tw
