#pragma once
// The loading placeholders' shapes, as rectangles laid out for a given width: text paragraphs,
// list rows, form rows, code lines, charts and the whole-page placeholder. The widths and heights
// come from fixed tables indexed by row or line, so a placeholder looks the same on every draw.
#include <QPainterPath>
#include <QRectF>

#include <optional>
#include <vector>

namespace tw::SkeletonShapes {

// One filled piece: a rounded rectangle, or a path (a chart's wave), at an opacity.
struct Piece {
  QRectF rect;
  double cornerRadius = 0;
  double opacity = 1;
  std::optional<QPainterPath> path;  // drawn instead of the rectangle when present
  bool stroke = false;               // the path is stroked 3 wide, not filled
};
using Pieces = std::vector<Piece>;

// A bar's corner radius: min(4, height / 2).
double barRadius(double height);
// Fraction-wide bars claim 160 when no width is offered.
double offeredWidth(std::optional<double> width);
// The share of its line a row's title bar takes: one table, cycling every seven rows, so every
// placeholder list varies its bars alike.
double rowTitleWidth(int row);

struct Text {
  int lines = 3;
  double lineHeight = 9;
  double spacing = 6;
  double lastLine = 0.6;
};
struct Rows {
  int count = 5;
  std::optional<double> badge;
  bool subtitle = false;
  bool trailing = false;
  double rowHeight = 30;
  double spacing = 10;
  bool dividers = false;
};
struct FormRows {
  int count = 4;
  double rowHeight = 28;
};
struct CodeLines {
  int count = 14;
  bool gutter = true;
  double lineHeight = 18;
};
struct Chart {
  enum class Kind { line, bars };
  Kind kind = Kind::line;
  double height = 160;
  bool axisLabels = true;
};

Pieces text(const Text& shape, double width);
Pieces rows(const Rows& shape, double width);
Pieces formRows(const FormRows& shape, double width);
Pieces codeLines(const CodeLines& shape, double width);
Pieces chart(const Chart& shape, double width);
// The header row and `rows` list rows of a page, inset 18.
Pieces page(int rows, double width);
// The wave over a rectangle: eight points joined by smooth curves; closed, the area under it.
QPainterPath wave(const QRectF& rect, bool closed);

// How tall the pieces stand (the bottom of the lowest one).
double height(const Pieces& pieces);

}  // namespace tw::SkeletonShapes
