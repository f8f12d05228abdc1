#include "Tidewell/Window/Screens/Reviews/ReviewCardDelegate.hpp"

#include <QAbstractItemView>
#include <QPainter>

#include "Tidewell/Window/Screens/Reviews/ReviewCardMetrics.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewCardPaint.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewCardWidget.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewInboxListModel.hpp"

namespace tw {

namespace {
constexpr int rowGap = 10;  // the space between cards
}

ReviewCardDelegate::ReviewCardDelegate(std::shared_ptr<ReviewInboxModalModel> model, QObject* parent)
    : QStyledItemDelegate(parent), model_(std::move(model)) {}

const ReviewInboxItem* ReviewCardDelegate::item(const QModelIndex& index) const {
  const auto row = static_cast<std::size_t>(index.row());
  return index.isValid() && row < model_->reviews().size() ? &model_->reviews()[row] : nullptr;
}

void ReviewCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ReviewInboxItem* review = item(index);
  if (!review) return;
  const QRect card = option.rect.adjusted(0, 0, 0, -rowGap);
  ReviewCardPaint::card(*painter, card, option.font, *model_, *review);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (model_->status(review->reviewId) == ReviewInboxModalModel::ReviewStatus::skipped) painter->setOpacity(1.0);
  ReviewCardPaint::outline(*painter, card, model_->status(review->reviewId));
  painter->restore();
}

QSize ReviewCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ReviewInboxItem* review = item(index);
  if (!review) return {};
  int width = option.rect.width();
  if (const auto* view = qobject_cast<const QAbstractItemView*>(parent())) width = view->viewport()->width();
  return {width, ReviewCardMetrics::cardHeight(QString::fromStdString(review->body), option.font, width,
                                               !review->variations.empty()) +
                     rowGap};
}

QWidget* ReviewCardDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ReviewInboxItem* review = item(index);
  if (!review) return nullptr;
  return new ReviewCardWidget(model_, review->reviewId, option.rect.width(), parent);
}

void ReviewCardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
  editor->setGeometry(option.rect.adjusted(0, 0, 0, -rowGap));
}

}  // namespace tw
