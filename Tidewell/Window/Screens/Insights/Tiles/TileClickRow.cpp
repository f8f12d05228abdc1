#include "Tidewell/Window/Screens/Insights/Tiles/TileClickRow.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"

namespace tw {

TileClickRow::TileClickRow(std::function<void()> action, std::optional<QColor> leadingBar, QWidget* parent)
    : QFrame(parent), action_(std::move(action)), leadingBar_(std::move(leadingBar)) {
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(leadingBar_ ? 13 : 10, 8, 10, 8);
  column_->setSpacing(4);
}

void TileClickRow::click() {
  if (action_) action_();
}

void TileClickRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 3, 3);
  QColor fill = TileLook::color(TileTone::primary);
  fill.setAlphaF(hovered_ ? 0.10 : 0.04);
  painter.fillPath(path, fill);
  if (leadingBar_) {
    painter.setClipPath(path);
    painter.fillRect(QRectF(0, 0, 3, height()), *leadingBar_);
  }
}

void TileClickRow::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TileClickRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

void TileClickRow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    click();
    return;
  }
  QFrame::keyPressEvent(event);
}

void TileClickRow::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QFrame::enterEvent(event);
}

void TileClickRow::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QFrame::leaveEvent(event);
}

}  // namespace tw
