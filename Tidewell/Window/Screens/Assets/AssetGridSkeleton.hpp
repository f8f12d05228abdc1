#pragma once
// The loading placeholder of one slot's image area: the shapes the real grid will have (cards
// with the images' aspect ratios, empty seats, the drop zone), cell by cell.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Tidewell/Window/Screens/Assets/AssetLayoutRules.hpp"

namespace tw {

class AssetGridSkeleton final : public QWidget {
 public:
  AssetGridSkeleton(std::vector<AssetGridCell> cells, std::optional<int> singleWidth, const std::string& label,
                    QWidget* parent = nullptr);
  const std::vector<AssetGridCell>& cells() const { return cells_; }
  // How many cells are drawn (one at most with a single width).
  int drawnCells() const { return drawn_; }

  static QWidget* makeCell(const AssetGridCell& cell, std::size_t position, std::optional<int> singleWidth,
                           QWidget* parent);

 private:
  std::vector<AssetGridCell> cells_;
  int drawn_ = 0;
};

// Lays out a slot's cards in adaptive columns 140 to 200 points wide, 8 apart.
class AdaptiveColumns;
AdaptiveColumns* makeAssetGrid(QWidget* parent);

}  // namespace tw
