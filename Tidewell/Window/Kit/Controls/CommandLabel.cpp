#include "Tidewell/Window/Kit/Controls/CommandLabel.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

namespace {

constexpr double commandTile = 22;
constexpr double commandSpacing = 7;

QFont commandTitleFont(const QWidget* widget, bool prominent) {
  QFont font = widget->font();
  font.setPixelSize(13);
  font.setWeight(prominent ? QFont::DemiBold : QFont::Medium);
  return font;
}

QColor opacityOf(const QColor& colour, double opacity) { return ControlPaint::withAlpha(colour, opacity); }

}  // namespace

void CommandPaint::surface(QPainter& painter, const QWidget* widget, const QRectF& plate, bool prominent, bool pressed, bool lit) {
  const bool enabled = widget->isEnabled();
  if (prominent && enabled) {
    ControlPaint::dropShadow(painter, plate, cornerRadius, QColor::fromRgbF(0, 0, 0, pressed ? 0.08f : 0.18f), pressed ? 1 : 2,
                             pressed ? 0.5 : 1);
    ControlPaint::fillRounded(painter, plate, cornerRadius, ControlEnvironment::tint(widget));
    QPainterPath shape;
    shape.addRoundedRect(plate, cornerRadius, cornerRadius);
    QLinearGradient sheen(plate.topLeft(), plate.bottomLeft());
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.18f));
    sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillPath(shape, sheen);
    if (pressed) ControlPaint::fillRounded(painter, plate, cornerRadius, QColor::fromRgbF(0, 0, 0, 0.16f));
    if (lit) ControlPaint::fillRounded(painter, plate, cornerRadius, QColor::fromRgbF(1, 1, 1, 0.1f));
    QLinearGradient rim(plate.topLeft(), plate.bottomLeft());
    rim.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.32f));
    rim.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.08f));
    painter.save();
    painter.setPen(QPen(QBrush(rim), 0.75));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(plate.adjusted(0.375, 0.375, -0.375, -0.375), cornerRadius - 0.375, cornerRadius - 0.375);
    painter.restore();
    return;
  }
  if (enabled && !pressed) ControlPaint::dropShadow(painter, plate, cornerRadius, Theme::controlShadow(), 1.5, 1);
  ControlPaint::fillRounded(painter, plate, cornerRadius, enabled ? Theme::controlRaisedFill() : Theme::controlFill());
  const QColor state = pressed ? ControlEnvironment::pressFill(widget) : lit ? ControlEnvironment::hoverFill(widget) : QColor(Qt::transparent);
  ControlPaint::fillRounded(painter, plate, cornerRadius, state);
  if (enabled) ControlPaint::strokeRoundedInside(painter, plate, cornerRadius, 0.75, Theme::controlBorder());
}

void CommandPaint::label(QPainter& painter, const QWidget* widget, const CommandLabel& label, bool prominent, double busyValue,
                         BusyEffect effect) {
  const CommandLabelGeometry geometry = commandLabelGeometry(label, titleWidth(widget, label, prominent));
  using ControlEnvironment::Level;
  const bool enabled = widget->isEnabled();
  const QColor tileFill = !enabled ? Theme::controlFill() : prominent ? QColor::fromRgbF(1, 1, 1, 0.22f) : opacityOf(label.tint, 0.16);
  ControlPaint::fillRounded(painter, geometry.tile, 6, tileFill);
  const QColor iconColour = !enabled ? ControlEnvironment::foreground(widget, Level::tertiary) : prominent ? QColor(Qt::white) : label.tint;
  const QRectF icon(geometry.tile.center().x() - 6, geometry.tile.center().y() - 6, 12, 12);
  painter.save();
  if (effect == BusyEffect::rotate) {
    painter.translate(icon.center());
    painter.rotate(busyValue * 360.0);
    painter.translate(-icon.center());
  } else if (effect == BusyEffect::pulse) {
    painter.setOpacity(0.4 + 0.6 * std::abs(1.0 - 2.0 * busyValue));
  }
  ControlPaint::drawSymbol(painter, label.systemImage.c_str(), icon, iconColour);
  painter.restore();
  if (!geometry.title.isEmpty()) {
    painter.setFont(commandTitleFont(widget, prominent));
    painter.setPen(!enabled ? ControlEnvironment::foreground(widget, Level::tertiary) : prominent ? QColor(Qt::white)
                                                                                                  : ControlEnvironment::foreground(widget, Level::primary));
    painter.drawText(geometry.title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label.title);
  }
  if (label.accessory && !geometry.accessory.isEmpty()) {
    const QColor glyph = prominent && enabled ? QColor::fromRgbF(1, 1, 1, 0.8f) : ControlEnvironment::foreground(widget, Level::secondary);
    ControlPaint::drawSymbol(painter, label.accessory->c_str(), geometry.accessory, glyph);
  }
}

double CommandPaint::titleWidth(const QWidget* widget, const CommandLabel& label, bool prominent) {
  return label.showsTitle ? QFontMetricsF(commandTitleFont(widget, prominent)).horizontalAdvance(label.title) : 0.0;
}

CommandLabelGeometry commandLabelGeometry(const CommandLabel& label, double titleWidth) {
  CommandLabelGeometry geometry;
  const double middle = CommandPaint::height / 2;
  double x = 5;
  geometry.tile = QRectF(x, middle - commandTile / 2, commandTile, commandTile);
  x += commandTile;
  if (label.showsTitle) {
    x += commandSpacing;
    geometry.title = QRectF(x, 0, titleWidth, CommandPaint::height);
    x += titleWidth;
  }
  if (label.accessory) {
    // The glyph sits closer to what precedes it than the stack's spacing.
    x += commandSpacing + (label.showsTitle ? -1 : -3);
    geometry.accessory = QRectF(x, middle - CommandPaint::accessorySide / 2, CommandPaint::accessorySide, CommandPaint::accessorySide);
    x += CommandPaint::accessorySide;
  }
  x += label.showsTitle || label.accessory ? 11 : 5;
  geometry.size = QSizeF(x, CommandPaint::height);
  return geometry;
}

}  // namespace tw
