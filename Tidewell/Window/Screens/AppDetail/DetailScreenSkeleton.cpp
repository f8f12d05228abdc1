#include "Tidewell/Window/Screens/AppDetail/DetailScreenSkeleton.hpp"

#include <QFrame>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"

namespace tw {

namespace {

SkeletonShapes::Piece skeletonPieceBar(double x, double y, double width, double height) {
  return {QRectF(x, y, width, height), SkeletonShapes::barRadius(height), 1, std::nullopt, false};
}

SkeletonShapes::Piece skeletonPiecePill(double x, double y, double width, double height) {
  return {QRectF(x, y, width, height), height / 2, 1, std::nullopt, false};
}

}  // namespace

SkeletonShapes::Pieces DetailScreenSkeleton::headerPieces(double width) {
  SkeletonShapes::Pieces pieces;
  const double left = 14;
  double y = 10;
  // Row 1: the back arrow, the icon badge, name and path bars, and a trailing bar.
  const double rowHeight = 38;
  pieces.push_back(skeletonPieceBar(left, y + 12, 14, 14));
  pieces.push_back({QRectF(left + 26, y, 38, 38), 8, 1, std::nullopt, false});
  pieces.push_back(skeletonPieceBar(left + 76, y + 8.5, 170, 14));
  pieces.push_back(skeletonPieceBar(left + 76, y + 29.5, 260, 8));
  pieces.push_back(skeletonPieceBar(std::max(left + 350, width - 14 - 60), y + 14, 60, 10));
  y += rowHeight + 14;
  // Row 2: two pills.
  pieces.push_back(skeletonPiecePill(left, y, 88, 22));
  pieces.push_back(skeletonPiecePill(left + 94, y, 64, 22));
  y += 22 + 14;
  // Row 3: one pill per tab.
  double x = left;
  for (int i = 0; i < 9; ++i) {
    const double pillWidth = (i % 3) * 12 + 52;
    pieces.push_back(skeletonPiecePill(x, y, pillWidth, 20));
    x += pillWidth + 8;
  }
  // The block's bottom inset: an invisible piece, so the canvas keeps 10 below the pills.
  pieces.push_back({QRectF(left, y + 20, 1, 10), 0, 0, std::nullopt, false});
  return pieces;
}

DetailScreenSkeleton::DetailScreenSkeleton(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("detail-skeleton"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const QString label = QString::fromStdString(localized("Scanning portfolio"));
  auto* header = new SkeletonCanvas(label, [](double width) { return headerPieces(width); }, true, this);
  header->setObjectName(QStringLiteral("detail-skeleton-header"));
  layout->addWidget(header);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  layout->addWidget(divider);
  auto* page = new SkeletonCanvas(label, [](double width) { return SkeletonShapes::page(8, width); }, true, this);
  page->setObjectName(QStringLiteral("detail-skeleton-page"));
  layout->addWidget(page);
  layout->addStretch(1);
}

}  // namespace tw
