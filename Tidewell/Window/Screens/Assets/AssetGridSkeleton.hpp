#pragma once
// The loading placeholder of one slot's image area: the shapes the real grid will have (cards
// with the images' aspect ratios, empty seats, the drop zone) in the grid's columns, drawn as one
// skeleton canvas however many images the slot holds.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Tidewell/Window/Kit/SkeletonShapes.hpp"
#include "Tidewell/Window/Screens/Assets/AssetLayoutRules.hpp"

namespace tw {

class AssetGridSkeleton final : public QWidget {
 public:
  AssetGridSkeleton(std::vector<AssetGridCell> cells, std::optional<int> singleWidth, const std::string& label,
                    QWidget* parent = nullptr);
  const std::vector<AssetGridCell>& cells() const { return cells_; }
  // How many cells are drawn (one at most with a single width).
  int drawnCells() const;

  // The pieces of the cells laid out at `width`.
  static SkeletonShapes::Pieces layout(const std::vector<AssetGridCell>& cells, std::optional<int> singleWidth,
                                       double width);

 private:
  std::vector<AssetGridCell> cells_;
  std::optional<int> singleWidth_;
};

}  // namespace tw
