#pragma once
// The latest Google Play reviews: a list drawn by a delegate (stars, author, date, comment, the
// developer's reply behind a quotation bar) with a "Reply…" button on each unanswered review,
// and its loading placeholder.
#include <QAbstractListModel>
#include <QListView>

#include <functional>
#include <vector>

#include "TWIntegrations/GooglePlay/PlayState.hpp"

namespace tw {

using ReviewReplyAction = std::function<void(const ReviewInfo&)>;

class StoreReviewsListModel final : public QAbstractListModel {
 public:
  explicit StoreReviewsListModel(std::vector<ReviewInfo> reviews, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const ReviewInfo& review(int row) const { return reviews_[static_cast<std::size_t>(row)]; }
  // A row's height at a width; measured once per width, since wrapping text is costly to measure.
  int rowHeight(int row, int width) const;

 private:
  std::vector<ReviewInfo> reviews_;
  mutable std::vector<int> heights_;
  mutable int measuredWidth_ = -1;
};

// As tall as its rows; the tab scrolls, not the list.
class StoreReviewsList final : public QListView {
 public:
  StoreReviewsList(std::vector<ReviewInfo> reviews, ReviewReplyAction onReply, QWidget* parent = nullptr);
  StoreReviewsListModel* listModel() const { return model_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int contentHeight() const;
  StoreReviewsListModel* model_;
};

// Clamped to 0...5.
int filledStars(const std::optional<std::int64_t>& rating);
// "Reply to Ana’s review", or "Reply to this review" without an author.
std::string replyAccessibleLabel(const ReviewInfo& review);

// The card "Reviews · last <n>" with the list; objectName "store-state-reviews".
QWidget* makeReviewsSection(const std::vector<ReviewInfo>& reviews, ReviewReplyAction onReply, QWidget* parent);
QWidget* makeStoreReviewsSkeleton(QWidget* parent);

}  // namespace tw
