#include "Tidewell/Window/Kit/FlowLayout.hpp"

#include <QWidget>

#include <algorithm>

namespace tw {

FlowLayout::FlowLayout(int spacing, int lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (auto* item = takeAt(0)) delete item;
}

QSize FlowLayout::measure(const QList<QSize>& sizes, int spacing, int lineSpacing, std::optional<int> maxLineWidth) {
  int x = 0;
  int y = 0;
  int lineHeight = 0;
  int widest = 0;
  for (const QSize& size : sizes) {
    if (x > 0 && maxLineWidth && x + size.width() > *maxLineWidth) {
      y += lineHeight + lineSpacing;
      x = 0;
      lineHeight = 0;
    }
    widest = std::max(widest, x + size.width());
    x += size.width() + spacing;
    lineHeight = std::max(lineHeight, size.height());
  }
  return {maxLineWidth ? *maxLineWidth : widest, y + lineHeight};
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_.at(index) : nullptr; }

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QList<QSize> FlowLayout::itemSizes() const {
  QList<QSize> sizes;
  for (auto* item : items_) {
    if (!item->isEmpty()) sizes.append(item->sizeHint());
  }
  return sizes;
}

int FlowLayout::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  const int inner = width - margins.left() - margins.right();
  return measure(itemSizes(), spacing_, lineSpacing_, inner).height() + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const {
  const QMargins margins = contentsMargins();
  return measure(itemSizes(), spacing_, lineSpacing_, std::nullopt).grownBy(margins);
}

// The narrowest the layout can go is its widest item, every item on a line of its own; a window
// must still be able to shrink below the one-line width.
QSize FlowLayout::minimumSize() const {
  int widest = 0;
  for (const QSize& size : itemSizes()) widest = std::max(widest, size.width());
  const QMargins margins = contentsMargins();
  return {widest + margins.left() + margins.right(), heightForWidth(widest + margins.left() + margins.right())};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect bounds = rect.marginsRemoved(contentsMargins());
  int x = bounds.x();
  int y = bounds.y();
  int lineHeight = 0;
  for (auto* item : items_) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint();
    if (x > bounds.x() && x + size.width() > bounds.x() + bounds.width()) {
      y += lineHeight + lineSpacing_;
      x = bounds.x();
      lineHeight = 0;
    }
    item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + spacing_;
    lineHeight = std::max(lineHeight, size.height());
  }
}

}  // namespace tw
