#include "Tidewell/Window/Kit/Controls/HoverRowButton.hpp"

#include <QPainter>

#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"

namespace tw {

HoverRowButton::HoverRowButton(double cornerRadius, QWidget* parent)
    : QPushButton(parent), cornerRadius_(cornerRadius) {
  setFlat(true);
  setAttribute(Qt::WA_Hover);
}

void HoverRowButton::paintEvent(QPaintEvent*) {
  if (!isEnabled() || !underMouse()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  ControlPaint::fillRounded(painter, rect(), cornerRadius_, QColor(128, 128, 128, 26));
}

}  // namespace tw
