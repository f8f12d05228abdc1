#include "Tidewell/Window/Kit/Controls/InteractiveButton.hpp"

#include <QEnterEvent>
#include <QPainter>

namespace tw {

InteractiveButton::InteractiveButton(QWidget* parent) : QAbstractButton(parent), scale_(this, 1.0) {
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QAbstractButton::pressed, this, [this] { followPressed(); });
  connect(this, &QAbstractButton::released, this, [this] { followPressed(); });
}

void InteractiveButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double scale = scale_.value();
  if (scale != 1.0) {
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
  }
  paintButton(painter);
}

void InteractiveButton::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void InteractiveButton::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void InteractiveButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) followPressed();
  QAbstractButton::changeEvent(event);
}

void InteractiveButton::mousePressEvent(QMouseEvent* event) {
  QAbstractButton::mousePressEvent(event);
  followPressed();
}

void InteractiveButton::mouseReleaseEvent(QMouseEvent* event) {
  QAbstractButton::mouseReleaseEvent(event);
  followPressed();
}

void InteractiveButton::mouseMoveEvent(QMouseEvent* event) {
  QAbstractButton::mouseMoveEvent(event);
  followPressed();
}

void InteractiveButton::followPressed() {
  const bool pressed = pressedLook();
  if (pressed == wasPressed_) return;
  wasPressed_ = pressed;
  const double target = usesPressScale_ ? Motion::pressScale(pressed, width(), height()) : 1.0;
  scale_.animateTo(target, pressed ? Motion::hover : Motion::snappy);
  update();
}

}  // namespace tw
