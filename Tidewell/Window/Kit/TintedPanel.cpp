#include "Tidewell/Window/Kit/TintedPanel.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

TintedPanel::TintedPanel(std::optional<QColor> tint, int padding, QWidget* parent)
    : QFrame(parent), tint_(std::move(tint)), content_(new QVBoxLayout(this)) {
  content_->setContentsMargins(padding, padding, padding, padding);
  content_->setSpacing(0);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TintedPanel::setCornerRadius(int radius) {
  cornerRadius_ = radius;
  update();
}

QColor TintedPanel::fillColor() const {
  if (!tint_) return Theme::panelFill();
  QColor fill = *tint_;
  fill.setAlphaF(0.08f);
  return fill;
}

void TintedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
  painter.fillPath(shape, fillColor());
}

}  // namespace tw
