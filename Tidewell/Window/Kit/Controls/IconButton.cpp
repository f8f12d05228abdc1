#include "Tidewell/Window/Kit/Controls/IconButton.hpp"

#include <QPainter>

#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"

namespace tw {

IconButton::IconButton(const char* systemImage, int iconSide, QWidget* parent)
    : InteractiveButton(parent), systemImage_(systemImage), iconSide_(iconSide) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ControlEnvironment::Level IconButton::foregroundLevel() const {
  if (!isEnabled()) return ControlEnvironment::Level::tertiary;
  return hovering() ? ControlEnvironment::Level::primary : ControlEnvironment::Level::secondary;
}

QColor IconButton::stateFill() const {
  if (pressedLook()) return ControlEnvironment::pressFill(this);
  if (isEnabled() && hovering()) return ControlEnvironment::hoverFill(this);
  return Qt::transparent;
}

void IconButton::paintButton(QPainter& painter) {
  ControlPaint::fillRounded(painter, rect(), 4, stateFill());
  ControlPaint::drawSymbol(painter, systemImage_, QRectF(rect()).adjusted(3, 3, -3, -3),
                           ControlEnvironment::foreground(this, foregroundLevel()));
}

}  // namespace tw
