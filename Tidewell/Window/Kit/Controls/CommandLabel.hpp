#pragma once
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <string>

class QPainter;
class QWidget;

namespace tw {

// What a command shows: a tinted icon tile, an optional title, an optional trailing glyph
// ("chevron.down" on menus, "arrow.up.right" on web links) and a busy animation.
struct CommandLabel {
  QString title;  // also the icon's accessible name
  std::string systemImage;
  QColor tint;
  std::optional<std::string> accessory;
  bool showsTitle = true;
  bool busy = false;
};

// Where the parts of a command label go; an icon-only command is a 32-point square.
struct CommandLabelGeometry {
  QRectF tile;
  QRectF title;      // empty when the title is not shown
  QRectF accessory;  // empty when there is none
  QSizeF size;
};
CommandLabelGeometry commandLabelGeometry(const CommandLabel& label, double titleWidth);

// How a command's icon is animated while busy: turning, or pulsing under Reduce Motion.
enum class BusyEffect { none, rotate, pulse };

namespace CommandPaint {

inline constexpr double height = 32;
inline constexpr double cornerRadius = 9;
inline constexpr double accessorySide = 9;

// The title's width in the weight the label draws it (semibold on a prominent plate).
double titleWidth(const QWidget* widget, const CommandLabel& label, bool prominent);
// The plate behind a command: the tinted prominent look (enabled commands only), or the plain one.
void surface(QPainter& painter, const QWidget* widget, const QRectF& plate, bool prominent, bool pressed, bool lit);
// Tile, icon, title and accessory; `busyPhase` runs 0...1 while the icon is busy.
void label(QPainter& painter, const QWidget* widget, const CommandLabel& label, bool prominent, double busyPhase, BusyEffect effect);

}  // namespace CommandPaint

}  // namespace tw
