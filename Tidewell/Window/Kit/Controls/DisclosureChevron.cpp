#include "Tidewell/Window/Kit/Controls/DisclosureChevron.hpp"

#include <QPainter>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"

namespace tw {

DisclosureChevronPainter::DisclosureChevronPainter(QWidget* owner, bool expanded)
    : owner_(owner), expanded_(expanded), rotation_(owner, expanded ? 90.0 : 0.0) {}

void DisclosureChevronPainter::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  // A turn in place: it keeps its quick ease-out under Reduce Motion.
  rotation_.animateTo(expanded ? 90.0 : 0.0, Motion::effective(Motion::quick, ControlEnvironment::reduceMotion(owner_), false));
}

void DisclosureChevronPainter::paint(QPainter& painter, const QRectF& box, const QColor& colour) const {
  painter.save();
  painter.translate(box.center());
  painter.rotate(rotation_.value());
  painter.translate(-box.center());
  ControlPaint::drawGlyph(painter, ControlPaint::Glyph::chevronRight, box, colour, 1.6);
  painter.restore();
}

DisclosureChevron::DisclosureChevron(bool expanded, QWidget* parent) : QWidget(parent), chevron_(this, expanded) {
  setAccessibleName({});
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DisclosureChevron::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height());
  chevron_.paint(painter, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side),
                 ControlEnvironment::foreground(this, ControlEnvironment::Level::secondary));
}

}  // namespace tw
