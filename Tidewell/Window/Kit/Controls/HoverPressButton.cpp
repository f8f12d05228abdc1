#include "Tidewell/Window/Kit/Controls/HoverPressButton.hpp"

#include <QPainter>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"

namespace tw {

HoverPressButton::HoverPressButton(double cornerRadius, bool liftsBorder, QWidget* parent)
    : InteractiveButton(parent), cornerRadius_(cornerRadius), liftsBorder_(liftsBorder) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HoverPressButton::setLabelPainter(LabelPainter painter, QSize labelSize) {
  labelPainter_ = std::move(painter);
  labelSize_ = labelSize;
  updateGeometry();
  update();
}

QColor HoverPressButton::stateFill() const {
  if (pressedLook()) return ControlEnvironment::pressFill(this);
  if (highlighted()) return ControlEnvironment::hoverFill(this);
  return Qt::transparent;
}

void HoverPressButton::paintButton(QPainter& painter) {
  const QRectF area = rect();
  if (labelPainter_) labelPainter_(painter, area);
  ControlPaint::fillRounded(painter, area, cornerRadius_, stateFill());
  if (showsLiftedBorder()) {
    ControlPaint::strokeRoundedInside(painter, area, cornerRadius_, 1.0,
                                      ControlPaint::withAlpha(ControlEnvironment::tint(this), 0.45));
  }
}

}  // namespace tw
