#pragma once
#include <QStyledItemDelegate>

namespace tw {

class PortfolioAppsModel;
class PortfolioGlances;

// Paints one app card of the portfolio grid: icon, name and version line, privacy check and
// platform badges, a health box per store the app ships to, and the git glance. No widget per
// card: the grid of thousands of apps stays a list view.
class AppCardDelegate final : public QStyledItemDelegate {
 public:
  static constexpr int cardHeight = 212;
  static constexpr int minimumWidth = 380;
  static constexpr int spacing = 16;

  AppCardDelegate(const PortfolioAppsModel* model, PortfolioGlances* glances, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  void setCardWidth(int width) { cardWidth_ = width; }
  int cardWidth() const { return cardWidth_; }
  // The card width for a viewport: as many columns of at least 380 as fit, sharing the width.
  static int cardWidthFor(int viewportWidth, int insets);

 private:
  const PortfolioAppsModel* model_;
  PortfolioGlances* glances_;
  int cardWidth_ = minimumWidth;
};

}  // namespace tw
