#include "Tidewell/Window/Kit/Insight/DayAxis.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tw {

std::vector<std::string> dayCategories(const std::vector<std::string>& labels) {
  std::vector<std::string> categories;
  std::unordered_map<std::string, int> seen;
  for (const std::string& label : labels)
    if (seen.emplace(label, static_cast<int>(categories.size())).second) categories.push_back(label);
  return categories;
}

std::vector<int> dayCategoryIndices(const std::vector<std::string>& labels) {
  std::vector<int> indices;
  indices.reserve(labels.size());
  std::unordered_map<std::string, int> seen;
  for (const std::string& label : labels) {
    const auto [position, added] = seen.emplace(label, static_cast<int>(seen.size()));
    indices.push_back(position->second);
  }
  return indices;
}

std::vector<DayAxisMark> dayLabelAxisMarks(const std::vector<std::string>& labels) {
  const std::vector<std::string> categories = dayCategories(labels);
  const std::vector<std::string> sampled = evenlySpacedSample(categories, 6);
  std::unordered_map<std::string, int> categoryOf;
  for (std::size_t index = 0; index < categories.size(); ++index) categoryOf.emplace(categories[index], static_cast<int>(index));
  std::vector<DayAxisMark> marks;
  for (const std::string& label : sampled)
    marks.push_back({label, categoryOf[label], ChartHoverBubble::anchor(label, sampled)});
  return marks;
}

std::vector<double> niceValueTicks(double low, double high) {
  if (!std::isfinite(low) || !std::isfinite(high)) return {0, 1};
  low = std::min(low, 0.0);
  high = std::max(high, 0.0);
  if (high - low <= 0) high = low + 1;
  const double rough = (high - low) / 4;
  const double magnitude = std::pow(10, std::floor(std::log10(rough)));
  double step = magnitude;
  for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    step = factor * magnitude;
    if (step >= rough) break;
  }
  std::vector<double> ticks;
  for (double tick = std::floor(low / step) * step; tick < high + step * 0.999; tick += step)
    ticks.push_back(std::abs(tick) < step * 1e-9 ? 0 : tick);
  return ticks;
}

std::vector<double> fixedDomainTicks(double low, double high) {
  const double span = high - low;
  if (!std::isfinite(span) || span <= 0) return {low};
  const double magnitude = std::pow(10, std::floor(std::log10(span / 5)));
  for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    const double step = factor * magnitude;
    const double intervals = span / step;
    if (intervals > 6 || std::abs(intervals - std::round(intervals)) > 1e-9) continue;
    std::vector<double> ticks;
    for (int index = 0; index <= static_cast<int>(std::round(intervals)); ++index) ticks.push_back(low + index * step);
    return ticks;
  }
  std::vector<double> ticks = niceValueTicks(low, high);
  ticks.erase(std::remove_if(ticks.begin(), ticks.end(), [&](double tick) { return tick < low - 1e-9 || tick > high + 1e-9; }),
              ticks.end());
  return ticks;
}

}  // namespace tw
