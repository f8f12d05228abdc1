#pragma once
// The Git tab's loading placeholders: the whole tab while the first status is read, the history
// list, and a code view (the diff, a commit's detail). Fixed shapes from the index alone.
#include <QString>

#include "Tidewell/Window/Kit/SkeletonShapes.hpp"

class QWidget;

namespace tw {

namespace GitSkeletons {

// The pieces of each placeholder for a given width, in the placeholder's own coordinates.
SkeletonShapes::Pieces codePieces(bool gutter, double width);
SkeletonShapes::Pieces historyPieces(double width);
SkeletonShapes::Pieces headerPieces(double width);
SkeletonShapes::Pieces changesRowPieces(double width);
SkeletonShapes::Pieces commitBoxPieces(double width);
SkeletonShapes::Pieces diffHeaderPieces(double width);

// The history rows' subject width as a share of the row: repeats every 7 rows.
double historySubjectFraction(int row);

}  // namespace GitSkeletons

// A code view's placeholder, laid over the view it stands for.
QWidget* makeGitCodeSkeleton(bool gutter, const QString& label, QWidget* parent = nullptr);
// The history list's placeholder: 14 rows, those beyond the pane's height cut off.
QWidget* makeGitHistorySkeleton(QWidget* parent = nullptr);
// The whole tab: header, the changes column with its commit box, and the diff pane.
QWidget* makeGitTabSkeleton(QWidget* parent = nullptr);

}  // namespace tw
