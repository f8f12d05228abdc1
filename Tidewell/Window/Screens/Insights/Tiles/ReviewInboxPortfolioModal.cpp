#include "Tidewell/Window/Screens/Insights/Tiles/ReviewInboxPortfolioModal.hpp"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioReviewRows.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileSheetFrame.hpp"

namespace tw {

namespace {

// Draws the three kinds of row: the app's id, a review (store badge, stars, one line of text) and
// a store error (the wrapped hint, then the error in red on at most two lines).
class PortfolioReviewDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  static constexpr int padding = 10;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto kind = static_cast<PortfolioReviewRows::Kind>(index.data(PortfolioReviewRows::kindRole).toInt());
    const int width = std::max(200, option.rect.width() > 0 ? option.rect.width() : 600) - 2 * padding;
    switch (kind) {
      case PortfolioReviewRows::Kind::app: return {width, QFontMetrics(appFont()).height() + 14};
      case PortfolioReviewRows::Kind::review: return {width, QFontMetrics(TileLook::callout()).height() + 10};
      case PortfolioReviewRows::Kind::error: {
        int height = 6 + 2 * QFontMetrics(TileLook::caption()).height();
        const QString hint = index.data(PortfolioReviewRows::hintRole).toString();
        if (!hint.isEmpty())
          height += QFontMetrics(TileLook::callout()).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, hint).height() + 4;
        return {width, height};
      }
    }
    return {width, 20};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const auto kind = static_cast<PortfolioReviewRows::Kind>(index.data(PortfolioReviewRows::kindRole).toInt());
    QRect area = option.rect.adjusted(padding, 0, -padding, 0);
    if (kind == PortfolioReviewRows::Kind::app) {
      painter->setFont(appFont());
      painter->setPen(TileLook::color(TileTone::primary));
      painter->drawText(area.adjusted(0, 8, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    } else if (kind == PortfolioReviewRows::Kind::review) {
      if (option.state & QStyle::State_MouseOver) {
        QColor fill = TileLook::color(TileTone::primary);
        fill.setAlphaF(0.06);
        QPainterPath path;
        path.addRoundedRect(QRectF(area), 3, 3);
        painter->fillPath(path, fill);
      }
      const QString badge = index.data(PortfolioReviewRows::badgeRole).toString();
      painter->setFont(TileLook::caption2());
      const QFontMetrics badgeMetrics(TileLook::caption2());
      const QRect badgeRect(area.left() + 4, area.center().y() - badgeMetrics.height() / 2 - 1,
                            badgeMetrics.horizontalAdvance(badge) + 12, badgeMetrics.height() + 2);
      QColor border = TileLook::color(TileTone::secondary);
      border.setAlphaF(0.3);
      painter->setPen(QPen(border, 1));
      painter->drawRoundedRect(QRectF(badgeRect).adjusted(0.5, 0.5, -0.5, -0.5), badgeRect.height() / 2.0,
                               badgeRect.height() / 2.0);
      painter->setPen(TileLook::color(TileTone::tertiary));
      painter->drawText(badgeRect, Qt::AlignCenter, badge);
      painter->setFont(TileLook::caption());
      const QString stars = index.data(PortfolioReviewRows::starsRole).toString();
      const int starsLeft = badgeRect.right() + 8;
      const int starsWidth = QFontMetrics(TileLook::caption()).horizontalAdvance(stars);
      painter->drawText(QRect(starsLeft, area.top(), starsWidth + 2, area.height()), Qt::AlignLeft | Qt::AlignVCenter, stars);
      painter->setFont(TileLook::callout());
      painter->setPen(TileLook::color(TileTone::secondary));
      const QRect bodyRect(starsLeft + starsWidth + 8, area.top(), area.right() - starsLeft - starsWidth - 8, area.height());
      const QString body = QFontMetrics(TileLook::callout())
                               .elidedText(index.data().toString().simplified(), Qt::ElideRight, bodyRect.width());
      painter->drawText(bodyRect, Qt::AlignLeft | Qt::AlignVCenter, body);
    } else {
      int top = area.top() + 3;
      const QString hint = index.data(PortfolioReviewRows::hintRole).toString();
      if (!hint.isEmpty()) {
        painter->setFont(TileLook::callout());
        painter->setPen(TileLook::color(TileTone::primary));
        const QRect hintRect = QFontMetrics(TileLook::callout())
                                   .boundingRect(QRect(area.left(), top, area.width(), 10000), Qt::TextWordWrap, hint);
        painter->drawText(QRect(area.left(), top, area.width(), hintRect.height()), Qt::TextWordWrap, hint);
        top += hintRect.height() + 4;
      }
      painter->setFont(TileLook::caption());
      painter->setPen(TileLook::color(TileTone::red));
      const QFontMetrics metrics(TileLook::caption());
      const QString error = index.data().toString();
      QString shown = metrics.elidedText(error, Qt::ElideRight, area.width() * 2 - 8);
      painter->drawText(QRect(area.left(), top, area.width(), 2 * metrics.height()), Qt::TextWrapAnywhere, shown);
    }
    painter->restore();
  }

 private:
  static QFont appFont() {
    QFont font = TileLook::callout();
    font.setWeight(QFont::DemiBold);
    return font;
  }
};

}  // namespace

ReviewInboxPortfolioModal::ReviewInboxPortfolioModal(const PortfolioReviewSnapshot& snapshot,
                                                     std::function<void(PortfolioInboxState)> choose, QWidget* parent)
    : QDialog(parent), choose_(std::move(choose)) {
  setObjectName(QStringLiteral("inbox-reviews-modal"));
  setWindowTitle(QString::fromStdString(localized("Review Inbox")));
  setFixedWidth(640);
  setMaximumHeight(540);
  resize(640, 540);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);
  column->addLayout(TileSheetFrame::header(this, localized("Review Inbox"),
                                           TileTexts::reviewInboxSummary(snapshot.totalUnanswered, snapshot.apps.size()),
                                           "inbox-reviews-summary"));
  if (snapshot.apps.empty()) {
    auto* empty = TileLook::label(localized("All caught up \u2014 no unanswered reviews."), TileLook::callout(),
                                  TileTone::tertiary, this);
    empty->setObjectName(QStringLiteral("inbox-reviews-empty"));
    empty->setAlignment(Qt::AlignCenter);
    column->addWidget(empty);
    column->addStretch(1);
    return;
  }
  rows_ = new PortfolioReviewRows(snapshot, this);
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("inbox-reviews-list"));
  list_->setModel(rows_);
  list_->setItemDelegate(new PortfolioReviewDelegate(list_));
  list_->setUniformItemSizes(false);
  list_->setMouseTracking(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setLayoutMode(QListView::Batched);
  list_->setBatchSize(200);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { chooseRow(index.row()); });
  column->addWidget(list_, 1);
}

void ReviewInboxPortfolioModal::chooseRow(int row) {
  if (!rows_) return;
  const auto choice = rows_->choice(row);
  if (!choice) return;
  accept();
  if (choose_) choose_(*choice);
}

}  // namespace tw
