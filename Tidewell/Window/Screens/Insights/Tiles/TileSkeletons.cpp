#include "Tidewell/Window/Screens/Insights/Tiles/TileSkeletons.hpp"

#include <algorithm>
#include <array>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"

namespace tw::TileSkeletons {

namespace {

SkeletonShapes::Piece skeletonBar(double x, double y, double width, double height) {
  SkeletonShapes::Piece piece;
  piece.rect = QRectF(x, y, width, height);
  piece.cornerRadius = SkeletonShapes::barRadius(height);
  return piece;
}

constexpr std::array<double, 8> planWidths{16, 0, 44, 52, 84, 54, 70, 44};
constexpr std::array<double, 7> planFactors{0.62, 0.46, 0.74, 0.55, 0.68, 0.41, 0.58};

}  // namespace

SkeletonShapes::Pieces count(int trailingLines, double width) {
  SkeletonShapes::Pieces pieces{skeletonBar(0, 4, 30, 18), skeletonBar(38, 9.5, 34, 7)};
  const int lines = std::max(0, trailingLines);
  const double column = lines * 7.0 + std::max(0, lines - 1) * 5.0;
  double y = (26 - column) / 2;
  for (int line = 0; line < lines; ++line) {
    const double barWidth = line == 0 ? 64 : 48;
    pieces.push_back(skeletonBar(width - barWidth, y, barWidth, 7));
    y += 12;
  }
  return pieces;
}

SkeletonShapes::Pieces rows(int rows, double width) {
  SkeletonShapes::Pieces pieces;
  for (int row = 0; row < std::clamp(rows, 0, 6); ++row) {
    const double top = row * 18.0;
    pieces.push_back(skeletonBar(0, top + 2.5, 8, 9));
    pieces.push_back(skeletonBar(14, top + 2.5, 96 - 18.0 * row, 9));
    pieces.push_back(skeletonBar(width - 26 - 6 - 38, top + 2.5, 38, 9));
    pieces.push_back(skeletonBar(width - 26, top + 3.5, 26, 7));
  }
  return pieces;
}

double planBarWidth(int column, int row) {
  return std::max(10.0, planWidths[static_cast<std::size_t>(column)] * planFactors[static_cast<std::size_t>((column + row) % 7)]);
}

SkeletonShapes::Pieces planTable(double width) {
  double fixed = 0;
  for (double columnWidth : planWidths) fixed += columnWidth;
  const double appWidth = std::max(20.0, width - fixed - 7 * 10.0);
  SkeletonShapes::Pieces pieces;
  for (int row = 0; row < 6; ++row) {
    double x = 0;
    const double top = row * 19.0 + 3;
    for (int column = 0; column < 8; ++column) {
      const double columnWidth = column == 1 ? appWidth : planWidths[static_cast<std::size_t>(column)];
      const double barWidth = column == 1 ? std::min(150.0, appWidth) : planBarWidth(column, row);
      pieces.push_back(skeletonBar(x, top, barWidth, 8));
      x += columnWidth + 10;
    }
  }
  return pieces;
}

QWidget* makeCount(int trailingLines, QWidget* parent) {
  auto* canvas = new SkeletonCanvas(QString::fromStdString(localized("Loading")),
                                    [trailingLines](double width) { return count(trailingLines, width); }, true, parent);
  canvas->setObjectName(QStringLiteral("tile-count-skeleton"));
  canvas->setFixedHeight(26);
  return canvas;
}

QWidget* makeRows(int rowCount, QWidget* parent) {
  auto* canvas = new SkeletonCanvas(QString::fromStdString(localized("Loading")),
                                    [rowCount](double width) { return rows(rowCount, width); }, true, parent);
  canvas->setObjectName(QStringLiteral("tile-rows-skeleton"));
  return canvas;
}

}  // namespace tw::TileSkeletons
