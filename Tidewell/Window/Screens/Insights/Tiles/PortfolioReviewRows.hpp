#pragma once
// The portfolio review inbox as one flat list: per app of the snapshot its id, its Play reviews,
// its App Store reviews, then its store errors. Model/view: ten thousand reviews cost one row each.
#include <QAbstractListModel>

#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Reviews/ReviewAggregatorState.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioInboxState.hpp"

namespace tw {

class PortfolioReviewRows final : public QAbstractListModel {
 public:
  enum class Kind { app, review, error };
  struct Row {
    Kind kind = Kind::app;
    std::size_t bucket = 0;
    std::string platform;  // review and error rows: "android" or "ios"
    std::size_t review = 0;
  };
  enum Role { kindRole = Qt::UserRole + 1, identifierRole, starsRole, badgeRole, hintRole };

  explicit PortfolioReviewRows(PortfolioReviewSnapshot snapshot, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const Row& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
  // What choosing a review row opens: all of that app's reviews on that store.
  std::optional<PortfolioInboxState> choice(int index) const;
  // The error text of an error row, and the access hint for it when one is known.
  std::string errorText(const Row& row) const;
  std::optional<std::string> hint(const Row& row) const;

 private:
  PortfolioReviewSnapshot snapshot_;
  std::vector<Row> rows_;
};

}  // namespace tw
