#pragma once
// The Files tab's loading placeholders: rows shaped like tree rows (or, with a folder bar, like
// filter results), the content-search results, the pinned chips and the code preview. Every
// width comes from the row's position, so each draw is the same.
#include <QString>

#include <vector>

#include "Tidewell/Window/Kit/SkeletonShapes.hpp"

class QWidget;

namespace tw {

// The depths of the placeholder shown before the project folder has been listed.
const std::vector<int>& treeSkeletonDepths();
// The name bar of row `index`: 50, 110, 95, 80, 65, then again.
int skeletonNameBarWidth(int index);
// The folder bar of a filter-result row: 40, 56, 72, 88, then again.
int skeletonFolderBarWidth(int index);
const std::vector<int>& skeletonGroupMatchCounts();

constexpr int skeletonRowPitch = 21;  // 15 high, 2.5 above and below, 1 between rows

// One placeholder row laid out at `top` (its padded frame begins there).
SkeletonShapes::Pieces fileTreeSkeletonRow(int index, int depth, bool withDirectory, double top);
SkeletonShapes::Pieces fileTreeSkeletonRows(const std::vector<int>& depths, bool withDirectory);
SkeletonShapes::Pieces searchResultsSkeleton(double width);

QWidget* makeFileTreeSkeletonRows(const std::vector<int>& depths, bool withDirectory, QWidget* parent);
QWidget* makeSearchResultsSkeleton(QWidget* parent);
// Three placeholder chips: bars of 62, 58 and 70 behind 9 pt badges.
SkeletonShapes::Pieces pinnedSkeletonPieces();
QWidget* makePinnedSkeleton(QWidget* parent);
// 48 code lines about 14 apart, with room for the line numbers when `gutter`.
QWidget* makeCodeSkeleton(const QString& label, bool gutter, QWidget* parent);
// A 260 by 260 block while a picture loads.
QWidget* makeImageSkeleton(QWidget* parent);

}  // namespace tw
