#include "Tidewell/Window/Kit/Controls/EqualWidthSegments.hpp"

#include <algorithm>
#include <cmath>

namespace tw {

double EqualWidthSegments::segmentWidth(const Proposal& proposal, const std::vector<double>& naturalWidths) const {
  const double count = static_cast<double>(std::max<std::size_t>(naturalWidths.size(), 1));
  const double natural = naturalWidths.empty() ? 0.0 : *std::max_element(naturalWidths.begin(), naturalWidths.end());
  const double gaps = spacing * (count - 1);
  if (!proposal.width || !std::isfinite(*proposal.width)) return natural;
  if (proposal.height && *proposal.height == 0) return natural;
  const double shared = std::max(0.0, (*proposal.width - gaps) / count);
  if (fillsWidth) return shared;
  if (natural * count + gaps > *proposal.width) return shared;
  return natural;
}

QSizeF EqualWidthSegments::size(const Proposal& proposal, const std::vector<double>& naturalWidths,
                                const std::function<double(std::size_t index, double width)>& heightAtWidth) const {
  if (naturalWidths.empty()) return {0, 0};
  const double width = segmentWidth(proposal, naturalWidths);
  double height = 0;
  for (std::size_t index = 0; index < naturalWidths.size(); ++index) height = std::max(height, heightAtWidth(index, width));
  const double count = static_cast<double>(naturalWidths.size());
  return {width * count + spacing * (count - 1), height};
}

std::vector<QRectF> EqualWidthSegments::place(const QRectF& bounds, std::size_t count) const {
  const double divisor = static_cast<double>(std::max<std::size_t>(count, 1));
  const double width = std::max(0.0, (bounds.width() - (divisor - 1) * spacing) / divisor);
  std::vector<QRectF> frames;
  frames.reserve(count);
  for (std::size_t index = 0; index < count; ++index) {
    frames.emplace_back(bounds.left() + static_cast<double>(index) * (width + spacing), bounds.top(), width, bounds.height());
  }
  return frames;
}

}  // namespace tw
