#include "Tidewell/Window/Kit/Controls/ToggleStyles.hpp"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

namespace {

constexpr double switchSpacing = 8;
constexpr double switchSpacerMinimum = 12;

QSize ceilToggleSize(double width, double height) {
  return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QColor blendColours(const QColor& from, const QColor& to, double level) {
  const auto mix = [level](float a, float b) { return a + static_cast<float>(level) * (b - a); };
  return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                          mix(from.alphaF(), to.alphaF()));
}

}  // namespace

double checkboxSide(ControlSize size) {
  switch (size) {
    case ControlSize::mini: return 12;
    case ControlSize::small: return 14;
    case ControlSize::regular: return 16;
    case ControlSize::large:
    case ControlSize::extraLarge: return 18;
  }
  return 16;
}

SwitchMetrics switchMetrics(ControlSize size) {
  switch (size) {
    case ControlSize::mini: return {22, 13, 9};
    case ControlSize::small: return {28, 16, 12};
    case ControlSize::regular: return {32, 19, 15};
    case ControlSize::large:
    case ControlSize::extraLarge: return {38, 22, 18};
  }
  return {};
}

ToggleRow::ToggleRow(const QString& label, QWidget* parent) : QAbstractButton(parent), level_(this, 0.0) {
  setText(label);
  setCheckable(true);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    level_.animateTo(on ? 1.0 : 0.0, ControlEnvironment::reduceMotion(this) ? std::nullopt : std::optional(toggleSpring()));
  });
}

bool ToggleRow::labelShown() const { return !ControlEnvironment::labelsHidden(this) && !text().isEmpty(); }

QColor ToggleRow::labelColour() const {
  return ControlEnvironment::foreground(this, isEnabled() ? ControlEnvironment::Level::primary : ControlEnvironment::Level::tertiary);
}

QSizeF ToggleRow::labelSize() const {
  if (!labelShown()) return {0, 0};
  const QRectF bounds = QFontMetricsF(font()).boundingRect(QRectF(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text());
  return bounds.size();
}

void ToggleRow::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ToggleRow::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

TWCheckbox::TWCheckbox(const QString& label, QWidget* parent) : ToggleRow(label, parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

TWCheckbox::RowGeometry TWCheckbox::rowGeometry() const {
  const double side = checkboxSide(ControlEnvironment::controlSize(this));
  if (!labelShown()) return {QRectF(0, 0, side, side), QRectF()};
  // The box's bottom, raised by a fifth of its side, sits on the label's first baseline.
  const double baseline = QFontMetricsF(font()).ascent();
  double boxTop = baseline - 0.8 * side;
  double labelTop = 0;
  if (boxTop < 0) {
    labelTop = -boxTop;
    boxTop = 0;
  }
  const QSizeF label = labelSize();
  return {QRectF(0, boxTop, side, side), QRectF(side + 0.45 * side, labelTop, label.width(), label.height())};
}

QRectF TWCheckbox::boxRect() const { return rowGeometry().box; }
QRectF TWCheckbox::labelRect() const { return rowGeometry().label; }

QSize TWCheckbox::sizeHint() const {
  const RowGeometry geometry = rowGeometry();
  const QRectF united = geometry.label.isNull() ? geometry.box : geometry.box.united(geometry.label);
  return ceilToggleSize(united.right(), united.bottom());
}

void TWCheckbox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const RowGeometry geometry = rowGeometry();
  const double side = geometry.box.width();
  const double level = onLevel();
  const QRectF box = geometry.box;
  ControlPaint::drawMaybeGreyed(painter, box, !isEnabled(), [&](QPainter& p) {
    const double radius = 0.28 * side;
    if (level > 0) ControlPaint::dropShadow(p, box, radius, ControlPaint::withAlpha(QColor(0, 0, 0), 0.12 * level), 0.75, 0.5);
    ControlPaint::fillRounded(p, box, radius, blendColours(Theme::fieldFill(), ControlEnvironment::tint(this), level));
    const QColor primary = palette().color(QPalette::WindowText);
    if (isChecked()) {
      ControlPaint::strokeRoundedInside(p, box, radius, 0.5, QColor::fromRgbF(0, 0, 0, 0.08f));
    } else {
      ControlPaint::strokeRoundedInside(p, box, radius, 1.0, ControlPaint::withAlpha(primary, offBorderOpacity()));
    }
    if (level > 0) {
      const double markSide = 0.6 * side * (0.4 + 0.6 * level);
      const QRectF mark(box.center().x() - markSide / 2, box.center().y() - markSide / 2, markSide, markSide);
      ControlPaint::drawGlyph(p, ControlPaint::Glyph::checkmark, mark, ControlPaint::withAlpha(Qt::white, level),
                              std::max(1.2, side * 0.12));
    }
  });
  if (!geometry.label.isNull()) {
    painter.setPen(labelColour());
    painter.drawText(geometry.label, Qt::AlignLeft | Qt::AlignTop, text());
  }
}

TWSwitch::TWSwitch(const QString& label, bool fillsWidth, QWidget* parent) : ToggleRow(label, parent), fillsWidth_(fillsWidth) {
  setSizePolicy(fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TWSwitch::sizeHint() const {
  const SwitchMetrics metrics = switchMetrics(ControlEnvironment::controlSize(this));
  if (!labelShown()) return ceilToggleSize(metrics.trackWidth, metrics.trackHeight);
  const QSizeF label = labelSize();
  const double between = fillsWidth_ ? switchSpacing + switchSpacerMinimum + switchSpacing : switchSpacing;
  return ceilToggleSize(label.width() + between + metrics.trackWidth, std::max(label.height(), metrics.trackHeight));
}

QRectF TWSwitch::trackRect() const {
  const SwitchMetrics metrics = switchMetrics(ControlEnvironment::controlSize(this));
  const double top = (height() - metrics.trackHeight) / 2.0;
  double left = 0;
  if (labelShown()) left = fillsWidth_ ? width() - metrics.trackWidth : labelSize().width() + switchSpacing;
  return {left, top, metrics.trackWidth, metrics.trackHeight};
}

QRectF TWSwitch::labelRect() const {
  if (!labelShown()) return {};
  const QSizeF label = labelSize();
  const double room = fillsWidth_ ? width() - switchMetrics(ControlEnvironment::controlSize(this)).trackWidth -
                                        2 * switchSpacing - switchSpacerMinimum
                                  : label.width();
  return {0, (height() - label.height()) / 2.0, std::max(0.0, std::min(room, label.width())), label.height()};
}

QRectF TWSwitch::knobRect() const {
  const QRectF track = trackRect();
  const double knob = track.height() - 4;
  const double travel = track.width() - knob - 4;
  return {track.left() + 2 + onLevel() * travel, track.top() + 2, knob, knob};
}

void TWSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = trackRect();
  const double level = onLevel();
  ControlPaint::drawMaybeGreyed(painter, track, !isEnabled(), [&](QPainter& p) {
    const double radius = track.height() / 2.0;
    ControlPaint::fillRounded(p, track, radius, blendColours(Theme::controlFill(), ControlEnvironment::tint(this), level));
    ControlPaint::strokeRoundedInside(p, track, radius, 0.5, QColor::fromRgbF(0, 0, 0, isChecked() ? 0.06f : 0.04f));
    if (showsHoverLayer()) ControlPaint::fillRounded(p, track, radius, ControlPaint::withAlpha(palette().color(QPalette::WindowText), 0.05));
    const QRectF knob = knobRect();
    ControlPaint::dropShadow(p, knob, knob.height() / 2, QColor::fromRgbF(0, 0, 0, 0.22f), 1.0, 0.5);
    ControlPaint::fillRounded(p, knob, knob.height() / 2, Qt::white);
  });
  const QRectF label = labelRect();
  if (!label.isNull()) {
    painter.setPen(labelColour());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, label.width()));
  }
}

}  // namespace tw
