#pragma once
#include <QFrame>

#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tw {

class CompetitorsSectionModel;

// The inline panel in which the tracked competitors are edited: the working list with its remove
// buttons, the store search and its suggestions. Every edit goes to the model's draft; the search
// field stays while the rest follows the model.
class ManageCompetitorsPanel final : public QFrame {
 public:
  ManageCompetitorsPanel(std::shared_ptr<CompetitorsSectionModel> model, QWidget* parent = nullptr);
  ~ManageCompetitorsPanel() override;

  // Shows the model's state again; the card calls it on every change.
  void refresh();

 private:
  void rebuildList();
  void rebuildResults();
  void startSearch();

  std::shared_ptr<CompetitorsSectionModel> model_;
  QPushButton* save_;
  QPushButton* close_;
  QWidget* list_;
  QLineEdit* term_;
  QPushButton* search_;
  QWidget* results_;
};

}  // namespace tw
