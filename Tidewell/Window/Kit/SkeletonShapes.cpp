#include "Tidewell/Window/Kit/SkeletonShapes.hpp"

#include <algorithm>
#include <array>

namespace tw::SkeletonShapes {

namespace {

constexpr std::array<double, 7> rowTitleWidths = {0.62, 0.46, 0.74, 0.55, 0.68, 0.41, 0.58};
constexpr std::array<std::pair<int, double>, 14> codeLinePattern = {{{0, 0.34}, {0, 0.52}, {1, 0.61}, {1, 0.44},
                                                                      {2, 0.58}, {2, 0.36}, {1, 0.12}, {0, 0},
                                                                      {0, 0.47}, {1, 0.66}, {1, 0.29}, {2, 0.54},
                                                                      {1, 0.12}, {0, 0.08}}};
constexpr std::array<double, 12> barHeights = {0.42, 0.58, 0.5, 0.71, 0.64, 0.83, 0.6, 0.76, 0.9, 0.68, 0.79, 0.55};
constexpr std::array<double, 8> waveHeights = {0.62, 0.5, 0.56, 0.38, 0.45, 0.3, 0.36, 0.22};

Piece bar(double x, double y, double width, double height, double opacity = 1) {
  return {QRectF(x, y, std::max(0.0, width), height), barRadius(height), opacity, std::nullopt, false};
}

}  // namespace

double barRadius(double height) { return std::min(4.0, height / 2); }

double offeredWidth(std::optional<double> width) { return width ? *width : 160; }

double rowTitleWidth(int row) {
  const int size = static_cast<int>(rowTitleWidths.size());
  return rowTitleWidths[static_cast<std::size_t>(((row % size) + size) % size)];
}

Pieces text(const Text& shape, double width) {
  Pieces pieces;
  const int lines = std::max(1, shape.lines);
  for (int line = 0; line < lines; ++line) {
    const double fraction = line == lines - 1 && shape.lines >= 1 ? shape.lastLine : line % 2 == 0 ? 1.0 : 0.94;
    pieces.push_back(bar(0, line * (shape.lineHeight + shape.spacing), width * fraction, shape.lineHeight));
  }
  return pieces;
}

Pieces rows(const Rows& shape, double width) {
  Pieces pieces;
  double y = 0;
  for (int row = 0; row < std::max(0, shape.count); ++row) {
    double x = 0;
    if (shape.badge) {
      const double side = *shape.badge;
      pieces.push_back({QRectF(0, y + (shape.rowHeight - side) / 2, side, side), side * 0.25, 1, std::nullopt, false});
      x = side + 10;
    }
    const double trailingWidth = shape.trailing ? 44 + (row % 3) * 10 : 0;
    const double textWidth = width - x - (shape.trailing ? trailingWidth + 10 : 0);
    const double titleHeight = 9, subtitleHeight = shape.subtitle ? 7 : 0;
    const double stack = titleHeight + (shape.subtitle ? 5 + subtitleHeight : 0);
    const double top = y + (shape.rowHeight - stack) / 2;
    pieces.push_back(bar(x, top, textWidth * rowTitleWidth(row), titleHeight));
    if (shape.subtitle)
      pieces.push_back(bar(x, top + titleHeight + 5, textWidth * rowTitleWidth(row + 3) * 0.7, subtitleHeight, 0.7));
    if (shape.trailing) pieces.push_back(bar(width - trailingWidth, y + (shape.rowHeight - 9) / 2, trailingWidth, 9));
    y += shape.rowHeight;
    if (shape.dividers && row < shape.count - 1) {
      pieces.push_back({QRectF(0, y + shape.spacing / 2, width, 1), 0, 0.5, std::nullopt, false});
    }
    y += shape.spacing;
  }
  return pieces;
}

Pieces formRows(const FormRows& shape, double width) {
  Pieces pieces;
  for (int row = 0; row < std::max(0, shape.count); ++row) {
    const double y = row * (shape.rowHeight + 8) + (shape.rowHeight - 9) / 2;
    const double labelWidth = 70 + (row % 3) * 14;
    const double valueWidth = 90 + ((5 * row) % 4) * 22;
    pieces.push_back(bar(0, y, labelWidth, 9));
    pieces.push_back(bar(std::max(labelWidth + 24, width - valueWidth), y, valueWidth, 9));
  }
  return pieces;
}

Pieces codeLines(const CodeLines& shape, double width) {
  Pieces pieces;
  for (int line = 0; line < std::max(0, shape.count); ++line) {
    const auto [indent, fraction] = codeLinePattern[static_cast<std::size_t>(line % 14)];
    const double y = line * shape.lineHeight;
    double x = 0;
    if (shape.gutter) {
      pieces.push_back(bar(0, y + (shape.lineHeight - 7) / 2, 18, 7, 0.6));
      x = 28;
    }
    if (fraction > 0) {
      const double lead = indent * 18.0;
      pieces.push_back(bar(x + lead, y + (shape.lineHeight - 8) / 2, (width - x - lead) * fraction, 8));
    }
  }
  return pieces;
}

QPainterPath wave(const QRectF& rect, bool closed) {
  QPainterPath path;
  auto point = [&](std::size_t k) {
    return QPointF(rect.left() + rect.width() * static_cast<double>(k) / 7, rect.top() + rect.height() * waveHeights[k]);
  };
  path.moveTo(point(0));
  for (std::size_t k = 0; k < 7; ++k) {
    const QPointF from = point(k), to = point(k + 1);
    const double middle = (from.x() + to.x()) / 2;
    path.cubicTo(QPointF(middle, from.y()), QPointF(middle, to.y()), to);
  }
  if (closed) {
    path.lineTo(rect.bottomRight());
    path.lineTo(rect.bottomLeft());
    path.closeSubpath();
  }
  return path;
}

Pieces chart(const Chart& shape, double width) {
  Pieces pieces;
  const double plotHeight = shape.axisLabels ? std::max(10.0, shape.height - 16) : shape.height;
  const QRectF plot(0, 0, width, plotHeight);
  if (shape.kind == Chart::Kind::line) {
    pieces.push_back({plot, 0, 0.5, wave(plot, true), false});
    pieces.push_back({plot, 0, 1, wave(plot, false), true});
  } else {
    const double barWidth = (width - 5 * (barHeights.size() - 1)) / barHeights.size();
    for (std::size_t index = 0; index < barHeights.size(); ++index) {
      const double tall = plotHeight * barHeights[index];
      pieces.push_back({QRectF(index * (barWidth + 5), plotHeight - tall, barWidth, tall), 3, 1, std::nullopt, false});
    }
  }
  if (shape.axisLabels) {
    const double y = plotHeight + 6 + (10 - 7) / 2.0;
    for (int label = 0; label < 5; ++label)
      pieces.push_back(bar((width - 28) * label / 4.0, y, 28, 7, 0.8));
  }
  return pieces;
}

Pieces page(int rowCount, double width) {
  const double inner = width - 36;
  Pieces pieces;
  pieces.push_back(bar(18, 18 + 4, 140, 12));
  pieces.push_back({QRectF(18 + inner - 90 - 10 - 72, 18, 72, 20), 10, 1, std::nullopt, false});
  pieces.push_back({QRectF(18 + inner - 90, 18, 90, 20), 10, 1, std::nullopt, false});
  Pieces list = rows({rowCount, 16.0, true, true, 30, 10, false}, inner);
  for (Piece& piece : list) {
    piece.rect.translate(18, 18 + 20 + 18);
    pieces.push_back(piece);
  }
  return pieces;
}

double height(const Pieces& pieces) {
  double bottom = 0;
  for (const Piece& piece : pieces) bottom = std::max(bottom, piece.rect.bottom());
  return bottom;
}

}  // namespace tw::SkeletonShapes
