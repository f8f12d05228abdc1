#pragma once
#include <QWidget>

#include "Tidewell/Window/Kit/SkeletonShapes.hpp"

namespace tw {

// The detail screen before the first scan: the header's shapes, a row of nine tab pills, then a
// page of rows, pinned to the top.
class DetailScreenSkeleton final : public QWidget {
 public:
  explicit DetailScreenSkeleton(QWidget* parent = nullptr);
  // The header block's shapes at a width.
  static SkeletonShapes::Pieces headerPieces(double width);
};

}  // namespace tw
