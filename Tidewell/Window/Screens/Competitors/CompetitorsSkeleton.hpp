#pragma once
#include "Tidewell/Window/Kit/SkeletonShapes.hpp"

class QWidget;

namespace tw {

// The competitors card's loading placeholder: three listing rows (badge, name, three stats) and a
// change list of three rows, laid out for a width.
namespace CompetitorsSkeleton {

SkeletonShapes::Pieces pieces(double width);
// The placeholder, read as "Loading competitors", with the moving sheen.
QWidget* make(QWidget* parent);

}  // namespace CompetitorsSkeleton
}  // namespace tw
