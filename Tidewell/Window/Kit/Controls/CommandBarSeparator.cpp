#include "Tidewell/Window/Kit/Controls/CommandBarSeparator.hpp"

#include <QPainter>

#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"

namespace tw {

CommandBarSeparator::CommandBarSeparator(QWidget* parent) : QWidget(parent) {
  setFixedSize(3, 20);
  setAccessibleName({});
}

void CommandBarSeparator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRectF(1, 0, 1, height()), ControlPaint::withAlpha(palette().color(QPalette::WindowText), 0.12));
}

}  // namespace tw
