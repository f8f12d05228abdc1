#pragma once
// The loading placeholder of an analytics card: a headline row (a figure bar and its label bar,
// and the stat placeholders at its end when they sit in the headline), a chart placeholder, and
// otherwise a row of stat placeholders under the chart. One accessible element named by `label`.
#include <QString>

#include "Tidewell/Window/Kit/SkeletonShapes.hpp"

class QWidget;

namespace tw {

struct AnalyticsSkeletonShape {
  SkeletonShapes::Chart::Kind chart = SkeletonShapes::Chart::Kind::line;
  double chartHeight = 160;
  int stats = 0;
  bool statsInHeadline = false;
};

// The pieces for a width: the headline row is 31 high with stats in it and 26 without, then 12 of
// space, the chart, and 12 more above the stats row.
SkeletonShapes::Pieces analyticsSkeletonPieces(const AnalyticsSkeletonShape& shape, double width);

QWidget* makeAnalyticsSkeleton(const QString& label, const AnalyticsSkeletonShape& shape, QWidget* parent = nullptr);

}  // namespace tw
