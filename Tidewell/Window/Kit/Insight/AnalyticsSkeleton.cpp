#include "Tidewell/Window/Kit/Insight/AnalyticsSkeleton.hpp"

#include <algorithm>

#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"

namespace tw {

namespace {

constexpr double skeletonRowSpacing = 12;
constexpr double statPlaceholderHeight = 31;

SkeletonShapes::Piece skeletonFixedBar(double x, double y, double width, double height) {
  return {QRectF(x, y, width, height), SkeletonShapes::barRadius(height), 1, std::nullopt, false};
}

double statPlaceholderWidth(int index) { return std::max(40.0 + 12 * (index % 2), 56.0 + 9 * (index % 3)); }

// Stat placeholder i: a small caption bar over a figure bar, 5 apart, framed 31 high.
void addStatPlaceholder(SkeletonShapes::Pieces& pieces, int index, double x, double top) {
  const double content = 7 + 5 + 11;
  const double y = top + (statPlaceholderHeight - content) / 2;
  pieces.push_back(skeletonFixedBar(x, y, 40 + 12 * (index % 2), 7));
  pieces.push_back(skeletonFixedBar(x, y + 7 + 5, 56 + 9 * (index % 3), 11));
}

}  // namespace

SkeletonShapes::Pieces analyticsSkeletonPieces(const AnalyticsSkeletonShape& shape, double width) {
  SkeletonShapes::Pieces pieces;
  const int stats = std::max(0, shape.stats);
  const double headline = shape.statsInHeadline ? 31 : 26;
  pieces.push_back(skeletonFixedBar(0, (headline - 18) / 2, 96, 18));
  pieces.push_back(skeletonFixedBar(96 + 8, (headline - 8) / 2, 38, 8));
  if (shape.statsInHeadline && stats > 0) {
    // Laid out from the trailing edge, 8 apart, in order.
    double total = 0;
    for (int index = 0; index < stats; ++index) total += statPlaceholderWidth(index) + (index ? 8 : 0);
    double x = std::max(96.0 + 8 + 38 + 8, width - total);
    for (int index = 0; index < stats; ++index) {
      addStatPlaceholder(pieces, index, x, 0);
      x += statPlaceholderWidth(index) + 8;
    }
  }
  const double chartTop = headline + skeletonRowSpacing;
  for (SkeletonShapes::Piece piece : SkeletonShapes::chart({shape.chart, shape.chartHeight, true}, width)) {
    piece.rect.translate(0, chartTop);
    if (piece.path) piece.path->translate(0, chartTop);
    pieces.push_back(piece);
  }
  if (!shape.statsInHeadline && stats > 0) {
    const double rowTop = chartTop + shape.chartHeight + skeletonRowSpacing;
    double x = 0;
    for (int index = 0; index < stats; ++index) {
      addStatPlaceholder(pieces, index, x, rowTop);
      x += statPlaceholderWidth(index) + 16;
    }
  }
  return pieces;
}

QWidget* makeAnalyticsSkeleton(const QString& label, const AnalyticsSkeletonShape& shape, QWidget* parent) {
  auto* canvas = new SkeletonCanvas(label, [shape](double width) { return analyticsSkeletonPieces(shape, width); }, true, parent);
  canvas->setObjectName(QStringLiteral("analytics-skeleton"));
  return canvas;
}

}  // namespace tw
