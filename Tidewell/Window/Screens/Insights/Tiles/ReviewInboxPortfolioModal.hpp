#pragma once
// Every unanswered review of the last portfolio review sweep, app by app, with each store whose
// reviews failed to load and a hint on restoring access. Choosing a review closes the sheet and
// asks for that app's review inbox on that store.
#include <QDialog>

#include <functional>

#include "TWDomain/Reviews/ReviewAggregatorState.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioInboxState.hpp"

class QListView;

namespace tw {

class PortfolioReviewRows;

class ReviewInboxPortfolioModal final : public QDialog {
 public:
  ReviewInboxPortfolioModal(const PortfolioReviewSnapshot& snapshot, std::function<void(PortfolioInboxState)> choose,
                            QWidget* parent = nullptr);

  QListView* list() const { return list_; }
  PortfolioReviewRows* rows() const { return rows_; }
  // What a click on the row does.
  void chooseRow(int row);

 private:
  std::function<void(PortfolioInboxState)> choose_;
  QListView* list_ = nullptr;
  PortfolioReviewRows* rows_ = nullptr;
};

}  // namespace tw
