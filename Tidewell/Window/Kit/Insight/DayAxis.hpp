#pragma once
// The categorical x axis of a day chart: one category per distinct day label in series order, and
// at most six labelled marks, the first hanging right of its mark and the last left of it so that
// neither runs past the plot.
#include <optional>
#include <string>
#include <vector>

#include "Tidewell/Window/Kit/Controls/ChartHover.hpp"

namespace tw {

struct DayAxisMark {
  std::string label;
  int category = 0;  // index into the axis's categories
  std::optional<AxisLabelAnchor> anchor;
  bool operator==(const DayAxisMark&) const = default;
};

// The distinct labels in first-seen order: two points with the same label share one category.
std::vector<std::string> dayCategories(const std::vector<std::string>& labels);
// For each label, the index of its category.
std::vector<int> dayCategoryIndices(const std::vector<std::string>& labels);
// The marks of the axis over the points' labels in series order.
std::vector<DayAxisMark> dayLabelAxisMarks(const std::vector<std::string>& labels);

// The value ticks of an automatic y domain covering the values (and zero): 2 to 6 round steps.
std::vector<double> niceValueTicks(double low, double high);
// The ticks of a fixed domain: both ends and evenly spaced round steps between them when such
// steps fit (0...5 by 1, 0...40 by 10), else the round ticks that fall inside it.
std::vector<double> fixedDomainTicks(double low, double high);

}  // namespace tw
