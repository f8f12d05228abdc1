#include "Tidewell/Window/Screens/Assets/AssetCardDelegate.hpp"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Screens/Assets/AssetCardGrid.hpp"
#include "Tidewell/Window/Screens/Assets/AssetCardsModel.hpp"

namespace tw {

AssetCardDelegate::AssetCardDelegate(AssetCardGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

void AssetCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRect card = cardRect(option.rect);
  AssetThumbCard(grid_->item(index.row())).paint(*painter, card, grid_->cardState(index.row(), card));
}

QSize AssetCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return grid_->cellSize() + QSize(gap, gap);
}

bool AssetCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid()) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const AssetThumbCard card(grid_->item(index.row()));
  const QString help = card.helpText(card.partAt(cardRect(option.rect), event->pos()));
  if (help.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(event->globalPos(), plainToolTip(help.toStdString()), view->viewport());
  }
  return true;
}

}  // namespace tw
