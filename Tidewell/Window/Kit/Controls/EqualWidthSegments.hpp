#pragma once
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

namespace tw {

// Lays segments out side by side, all as wide as the widest, or sharing the offered width.
struct EqualWidthSegments {
  double spacing = 0;
  bool fillsWidth = false;

  // A size offered to the layout; none on an axis means "say what you want".
  struct Proposal {
    std::optional<double> width;
    std::optional<double> height;
  };

  // `naturalWidths`: what each segment wants when offered nothing.
  double segmentWidth(const Proposal& proposal, const std::vector<double>& naturalWidths) const;
  // `heightAtWidth`: what segment i wants in height when offered a width.
  QSizeF size(const Proposal& proposal, const std::vector<double>& naturalWidths,
              const std::function<double(std::size_t index, double width)>& heightAtWidth) const;
  // The frames of `count` segments in the bounds, whatever the proposal was.
  std::vector<QRectF> place(const QRectF& bounds, std::size_t count) const;
};

}  // namespace tw
