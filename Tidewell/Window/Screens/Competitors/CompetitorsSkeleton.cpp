#include "Tidewell/Window/Screens/Competitors/CompetitorsSkeleton.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"

namespace tw::CompetitorsSkeleton {

namespace {

using SkeletonShapes::Piece;

constexpr double blockSpacing = 10;
constexpr double rowPadding = 6;
constexpr double statLabelHeight = 7, statGap = 5, statValueHeight = 11;
constexpr double rowContent = statLabelHeight + statGap + statValueHeight;  // the tallest item: a stat
constexpr double badgeWidth = 34, badgeHeight = 12;

Piece skeletonBar(double x, double y, double width, double height) {
  return {QRectF(x, y, std::max(0.0, width), height), SkeletonShapes::barRadius(height), 1, std::nullopt, false};
}

double skeletonStatWidth(int row, int stat) {
  return std::max(30.0 + 6 * stat, 44.0 + 14 * ((row + stat) % 2));
}

void skeletonListingRow(int row, double top, double width, SkeletonShapes::Pieces& pieces) {
  const double height = rowContent + 2 * rowPadding;
  pieces.push_back({QRectF(0, top, width, height), 3, 0.35, std::nullopt, false});
  const double middle = top + height / 2;
  double x = rowPadding;
  pieces.push_back(skeletonBar(x, middle - badgeHeight / 2, badgeWidth, badgeHeight));
  x += badgeWidth + 8;
  pieces.push_back(skeletonBar(x, middle - 9.0 / 2, 90 + 26 * (row % 3), 9));
  // The stats stand against the trailing edge, 8 apart.
  double right = width - rowPadding;
  for (int stat = 2; stat >= 0; --stat) {
    const double column = skeletonStatWidth(row, stat);
    const double left = right - column;
    const double statTop = middle - rowContent / 2;
    pieces.push_back(skeletonBar(left, statTop, 30 + 6 * stat, statLabelHeight));
    pieces.push_back(skeletonBar(left, statTop + statLabelHeight + statGap, 44 + 14 * ((row + stat) % 2), statValueHeight));
    right = left - 8;
  }
}

}  // namespace

SkeletonShapes::Pieces pieces(double width) {
  SkeletonShapes::Pieces pieces;
  double y = 0;
  for (int row = 0; row < 3; ++row) {
    skeletonListingRow(row, y, width, pieces);
    y += rowContent + 2 * rowPadding + blockSpacing;
  }
  pieces.push_back(skeletonBar(0, y, 96, 7));
  y += 7 + 7;
  const double lineWidth = std::max(0.0, width - badgeWidth - 6);
  for (int row = 0; row < 3; ++row) {
    pieces.push_back(skeletonBar(0, y, badgeWidth, badgeHeight));
    pieces.push_back(skeletonBar(badgeWidth + 6, y + (badgeHeight - 9) / 2, lineWidth * SkeletonShapes::rowTitleWidth(row + 2), 9));
    y += badgeHeight + 7;
  }
  return pieces;
}

QWidget* make(QWidget* parent) {
  auto* canvas = new SkeletonCanvas(QString::fromStdString(localized("Loading competitors")), &pieces, true, parent);
  canvas->setObjectName(QStringLiteral("competitors-skeleton"));
  return canvas;
}

}  // namespace tw::CompetitorsSkeleton
