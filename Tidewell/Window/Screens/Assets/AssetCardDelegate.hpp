#pragma once
#include <QStyledItemDelegate>

namespace tw {

class AssetCardGrid;

// Paints each cell of a slot grid as an image card or an empty seat, and answers the tooltips of
// the card's buttons. An item's rectangle carries the gap to its right and lower neighbours.
class AssetCardDelegate final : public QStyledItemDelegate {
 public:
  static constexpr int gap = 8;

  explicit AssetCardDelegate(AssetCardGrid* grid);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  static QRect cardRect(const QRect& itemRect) { return itemRect.adjusted(0, 0, -gap, -gap); }

 private:
  AssetCardGrid* grid_;
};

}  // namespace tw
