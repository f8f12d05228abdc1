#pragma once
#include <QStyledItemDelegate>

namespace tw {

class PortfolioAppsModel;
class PortfolioGlances;

// Paints the app table's cells: the app with its icon and pubspec version, the privacy check,
// one platform strip per store (or why there is none), the locale count and the git glance.
class AppTableDelegate final : public QStyledItemDelegate {
 public:
  static constexpr int rowHeight = 26;

  AppTableDelegate(const PortfolioAppsModel* model, PortfolioGlances* glances, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // What a cell says under the pointer at `x` (relative to the cell), as plain text.
  std::string toolTipAt(const QModelIndex& index, int x) const;

 private:
  const PortfolioAppsModel* model_;
  PortfolioGlances* glances_;
};

}  // namespace tw
