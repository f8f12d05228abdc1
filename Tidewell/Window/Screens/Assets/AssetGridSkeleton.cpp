#include "Tidewell/Window/Screens/Assets/AssetGridSkeleton.hpp"

#include <QVBoxLayout>

#include <algorithm>

#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"

namespace tw {

namespace {

using SkeletonShapes::Piece;
using SkeletonShapes::Pieces;

constexpr double cellGap = 8;
constexpr double textLine = 14;

void addPiece(Pieces& pieces, const QRectF& rect, double radius, double opacity = 1) {
  Piece piece;
  piece.rect = rect;
  piece.cornerRadius = radius;
  piece.opacity = opacity;
  pieces.push_back(piece);
}

void addBar(Pieces& pieces, double x, double y, double width, double height, double radius = -1) {
  addPiece(pieces, QRectF(x, y, width, height), radius < 0 ? SkeletonShapes::barRadius(height) : radius);
}

double skeletonPictureHeight(double width, double aspect) {
  return std::clamp((width - 12) / std::max(aspect, 0.01), 80.0, 130.0);
}

double skeletonCellHeight(const AssetGridCell& cell, double width) {
  switch (cell.kind) {
    case AssetGridCell::Kind::card: return 6 + 18 + 4 + skeletonPictureHeight(width, cell.value) + 4 + textLine + 4 + textLine + 6;
    case AssetGridCell::Kind::emptySeat: return 110;
    case AssetGridCell::Kind::dropzone: return 98;
  }
  return 0;
}

// A card: position and buttons, the picture at its aspect (leading-aligned), details and name.
void cardPieces(Pieces& pieces, const AssetGridCell& cell, std::size_t position, double x, double y, double width) {
  addBar(pieces, x + 6, y + 6 + 5, 30, 7);
  addBar(pieces, x + width - 6 - 46, y + 6 + 5, 46, 8);
  const double frame = skeletonPictureHeight(width, cell.value);
  const double top = y + 6 + 18 + 4;
  double pictureWidth = frame * cell.value;
  double height = frame;
  if (pictureWidth > width - 12) {
    pictureWidth = width - 12;
    height = pictureWidth / std::max(cell.value, 0.01);
  }
  addPiece(pieces, QRectF(x + 6, top, pictureWidth, height), 4);
  const double details = top + frame + 4 + 3;
  addBar(pieces, x + 6, details, 52, 7);
  addBar(pieces, x + width - 6 - 34, details, 34, 7);
  addBar(pieces, x + 6, details + textLine + 4, 128 * AssetLayout::skeletonNameFraction(position), 7);
}

void emptySeatPieces(Pieces& pieces, double x, double y, double width) {
  const double top = y + (110 - (9 + 8 + 10 + 8 + 10)) / 2;
  addBar(pieces, x + (width - 18) / 2, top, 18, 9);
  addBar(pieces, x + (width - 70) / 2, top + 17, 70, 10);
  addBar(pieces, x + (width - 70) / 2, top + 35, 70, 10);
}

void dropzonePieces(Pieces& pieces, double x, double y, double width) {
  const double top = y + (98 - (18 + 6 + 9 + 6 + 7)) / 2;
  addBar(pieces, x + (width - 18) / 2, top, 18, 18, 4);
  addBar(pieces, x + (width - 120) / 2, top + 24, 120, 9);
  addBar(pieces, x + (width - 140) / 2, top + 39, 140, 7);
}

void cellPieces(Pieces& pieces, const AssetGridCell& cell, std::size_t position, double x, double y, double width) {
  switch (cell.kind) {
    case AssetGridCell::Kind::card: cardPieces(pieces, cell, position, x, y, width); break;
    case AssetGridCell::Kind::emptySeat: emptySeatPieces(pieces, x, y, width); break;
    case AssetGridCell::Kind::dropzone: dropzonePieces(pieces, x, y, width); break;
  }
}

}  // namespace

Pieces AssetGridSkeleton::layout(const std::vector<AssetGridCell>& cells, std::optional<int> singleWidth,
                                 double width) {
  Pieces pieces;
  if (cells.empty()) {
    addBar(pieces, 0, 3, 260, 9);
    addPiece(pieces, QRectF(0, 3, 1, 13), 0, 0);  // keeps the line's height
    return pieces;
  }
  if (singleWidth) {
    const AssetGridCell& first = cells.front();
    const double cellWidth = first.kind == AssetGridCell::Kind::dropzone ? first.value : *singleWidth;
    cellPieces(pieces, first, 0, 0, 0, cellWidth);
    return pieces;
  }
  const auto columns = AssetLayout::gridColumns(static_cast<int>(width));
  double y = 0;
  for (std::size_t start = 0; start < cells.size(); start += static_cast<std::size_t>(columns.count)) {
    const std::size_t end = std::min(cells.size(), start + static_cast<std::size_t>(columns.count));
    double rowHeight = 0;
    for (std::size_t i = start; i < end; ++i) {
      cellPieces(pieces, cells[i], i, static_cast<double>(i - start) * (columns.width + cellGap), y, columns.width);
      rowHeight = std::max(rowHeight, skeletonCellHeight(cells[i], columns.width));
    }
    y += rowHeight + cellGap;
  }
  return pieces;
}

AssetGridSkeleton::AssetGridSkeleton(std::vector<AssetGridCell> cells, std::optional<int> singleWidth,
                                     const std::string& label, QWidget* parent)
    : QWidget(parent), cells_(std::move(cells)), singleWidth_(singleWidth) {
  setObjectName(QStringLiteral("asset-grid-skeleton"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new SkeletonCanvas(
      QString::fromStdString(label),
      [cells = cells_, singleWidth](double width) { return layout(cells, singleWidth, width); }, true, this));
}

int AssetGridSkeleton::drawnCells() const {
  if (singleWidth_) return cells_.empty() ? 0 : 1;
  return static_cast<int>(cells_.size());
}

}  // namespace tw
