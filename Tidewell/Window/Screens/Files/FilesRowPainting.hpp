#pragma once
// Drawing shared by the Files tab's lists: symbols in a tint, row highlights, and the roles the
// lists' models answer (the accessibility identifier of a row is its AXIDRole).
#include <QColor>
#include <QPixmap>
#include <QRect>

class QPainter;
class QStyleOptionViewItem;

namespace tw {

namespace FilesRoles {
constexpr int axid = 0x0100 + 1;  // Qt::UserRole + 1
constexpr int path = 0x0100 + 2;
constexpr int kind = 0x0100 + 3;
}  // namespace FilesRoles

// The symbol drawn in one colour, `side` pixels square; cached.
QPixmap tintedSymbol(const char* symbolName, const QColor& colour, int side);
// The hover fill of a row under the pointer, and the selection fill.
void paintRowFill(QPainter& painter, const QRectF& rect, const QColor& fill, double radius);
QColor hoverFill();
QColor quaternaryFill();
QColor accentFill(double alpha);
QColor primaryTextColour();

}  // namespace tw
