#pragma once
#include <QColor>
#include <QRectF>

#include <functional>
#include <optional>
#include <string_view>

class QPainter;

namespace tw::ControlPaint {

// A rounded rectangle filled, or stroked inside its edge (the stroke never leaves the shape).
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour);
void strokeRoundedInside(QPainter& painter, const QRectF& rect, double radius, double lineWidth, const QColor& colour);
// A soft drop shadow under a rounded shape: a few widening translucent rings, offset down.
void dropShadow(QPainter& painter, const QRectF& rect, double radius, const QColor& colour, double blur, double dy);

// The line glyphs the controls draw themselves, fitted in `box` at the given stroke weight.
enum class Glyph { chevronRight, chevronDown, chevronUpDown, checkmark, minus, plus, xmark, arrowUpRight };
void drawGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour, double lineWidth);

// The line glyph that stands for a symbol name, when the controls draw that symbol themselves.
std::optional<Glyph> glyphForSymbol(std::string_view systemImage);
// A symbol drawn in one colour: a line glyph where there is one, else the window's icon table.
void drawSymbol(QPainter& painter, const char* systemImage, const QRectF& box, const QColor& colour);

// Draws through `draw`, then, when `greyed`, turns it grey (saturation 0) at half opacity.
void drawMaybeGreyed(QPainter& painter, const QRectF& area, bool greyed, const std::function<void(QPainter&)>& draw);

QColor withAlpha(QColor colour, double opacity);

}  // namespace tw::ControlPaint
