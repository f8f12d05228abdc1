#include "Tidewell/Window/Kit/Popover.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tw {

Popover::Popover(QWidget* content, QWidget* anchor) : QFrame(anchor, Qt::Popup), anchor_(anchor) {
  setObjectName(QStringLiteral("popover"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(content);
}

QPoint Popover::placement(const QRect& anchorGlobal, const QSize& size, const QRect& available) {
  const int gap = 6;
  // Edges, not QRect's last-pixel bottom(): the anchor ends at y + height.
  int x = anchorGlobal.x() + anchorGlobal.width() / 2 - size.width() / 2;
  int y = anchorGlobal.y() + anchorGlobal.height() + gap;
  const int availableEnd = available.y() + available.height();
  if (y + size.height() > availableEnd && anchorGlobal.y() - gap - size.height() >= available.y())
    y = anchorGlobal.y() - gap - size.height();
  x = std::clamp(x, available.x(), std::max(available.x(), available.x() + available.width() - size.width()));
  y = std::clamp(y, available.y(), std::max(available.y(), availableEnd - size.height()));
  return {x, y};
}

void Popover::open() {
  adjustSize();
  const QRect anchor(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
  QScreen* screen = anchor_->screen() ? anchor_->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), QSize(4096, 4096));
  move(placement(anchor, size(), available));
  show();
}

}  // namespace tw
