#include "Tidewell/Window/Screens/Files/FilesSkeletons.hpp"

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/SkeletonShapes.hpp"

namespace tw {

namespace S = SkeletonShapes;

namespace {

S::Piece skeletonBar(double x, double y, double width, double height, double opacity = 1) {
  return S::Piece{QRectF(x, y, width, height), S::barRadius(height), opacity, std::nullopt, false};
}

S::Piece skeletonBadge(double x, double y, double size, double radius) {
  return S::Piece{QRectF(x, y, size, size), radius, 1, std::nullopt, false};
}

}  // namespace

const std::vector<int>& treeSkeletonDepths() {
  static const std::vector<int> depths{0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 0, 0, 0, 0, 0};
  return depths;
}

int skeletonNameBarWidth(int index) { return 50 + 15 * ((index * 29) % 5); }

int skeletonFolderBarWidth(int index) { return 40 + 16 * ((index * 17) % 4); }

const std::vector<int>& skeletonGroupMatchCounts() {
  static const std::vector<int> counts{3, 2, 4, 1, 2};
  return counts;
}

S::Pieces fileTreeSkeletonRow(int index, int depth, bool withDirectory, double top) {
  const double middle = top + 2.5 + 7.5;
  double x = 6;
  if (!withDirectory) x += depth * 14 + 4 + 10 + 4;  // indentation, then the chevron's place
  S::Pieces pieces;
  pieces.push_back(skeletonBadge(x + 2, middle - 6, 12, 2.5));
  x += 16 + (withDirectory ? 6 : 4);
  const int name = skeletonNameBarWidth(index);
  pieces.push_back(skeletonBar(x, middle - 4.5, name, 9));
  if (withDirectory) pieces.push_back(skeletonBar(x + name + 6, middle - 3.5, skeletonFolderBarWidth(index), 7, 0.55));
  return pieces;
}

S::Pieces fileTreeSkeletonRows(const std::vector<int>& depths, bool withDirectory) {
  S::Pieces pieces;
  for (std::size_t i = 0; i < depths.size(); ++i) {
    auto row = fileTreeSkeletonRow(static_cast<int>(i), depths[i], withDirectory, 6.0 + static_cast<double>(i) * skeletonRowPitch);
    pieces.insert(pieces.end(), row.begin(), row.end());
  }
  return pieces;
}

S::Pieces searchResultsSkeleton(double width) {
  S::Pieces pieces;
  double y = 6;
  pieces.push_back(skeletonBar(6 + 8, y + 3 + 3, 120, 7));
  y += 3 + 13 + 3 + 1;
  const auto& counts = skeletonGroupMatchCounts();
  const double inner = std::max(0.0, width - 12 - 12);
  for (int g = 0; g < static_cast<int>(counts.size()); ++g) {
    const double middle = y + 3 + 7.5;
    double x = 6 + 6 + 10 + 5;
    pieces.push_back(skeletonBadge(x + 2, middle - 6, 12, 2.5));
    x += 16 + 5;
    const double name = 70 + 18 * (g % 3);
    pieces.push_back(skeletonBar(x, middle - 4.5, name, 9));
    x += name + 5;
    pieces.push_back(skeletonBar(x, middle - 3.5, 50 + 22 * (g % 2), 7, 0.55));
    pieces.push_back(S::Piece{QRectF(width - 6 - 6 - 20, middle - 7, 20, 14), 7, 1, std::nullopt, false});
    y += 3 + 15 + 3 + 1;
    for (int m = 0; m < counts[static_cast<std::size_t>(g)]; ++m) {
      const double rowMiddle = y + 2 + 7.5;
      pieces.push_back(skeletonBar(6 + 6 + 36 - 16, rowMiddle - 3.5, 16, 7, 0.6));
      const double lineWidth = (inner - 36 - 6) * SkeletonShapes::rowTitleWidth(g * 3 + m);
      pieces.push_back(skeletonBar(6 + 6 + 36 + 6, rowMiddle - 4.5, std::max(0.0, lineWidth), 9));
      y += 2 + 15 + 2 + 1;
    }
  }
  return pieces;
}

QWidget* makeFileTreeSkeletonRows(const std::vector<int>& depths, bool withDirectory, QWidget* parent) {
  const QString label = QString::fromStdString(withDirectory ? TW_L("Filtering files", "Skeleton label")
                                                             : TW_L("Loading folder", "Skeleton label"));
  return new SkeletonCanvas(label, [depths, withDirectory](double) { return fileTreeSkeletonRows(depths, withDirectory); },
                            true, parent);
}

QWidget* makeSearchResultsSkeleton(QWidget* parent) {
  return new SkeletonCanvas(QString::fromStdString(TW_L("Searching", "Skeleton label")),
                            [](double width) { return searchResultsSkeleton(width); }, true, parent);
}

S::Pieces pinnedSkeletonPieces() {
  S::Pieces pieces;
  double x = 8;
  for (int width : {62, 58, 70}) {
    pieces.push_back(skeletonBadge(x + 7, 6 + 3 + 2, 9, 2));
    pieces.push_back(skeletonBar(x + 7 + 9 + 4, 6 + 3 + 3, width, 7));
    x += 7 + 9 + 4 + width + 7 + 4;
  }
  return pieces;
}

QWidget* makePinnedSkeleton(QWidget* parent) {
  return new SkeletonCanvas(QString::fromStdString(TW_L("Loading pinned files", "Skeleton label")),
                            [](double) { return pinnedSkeletonPieces(); }, true, parent);
}

QWidget* makeCodeSkeleton(const QString& label, bool gutter, QWidget* parent) {
  return new SkeletonCanvas(label, [gutter](double width) { return S::codeLines({48, gutter, 14}, width); }, true, parent);
}

QWidget* makeImageSkeleton(QWidget* parent) {
  return new SkeletonCanvas(QString::fromStdString(TW_L("Loading image", "Skeleton label")),
                            [](double width) {
                              const double x = std::max(0.0, (width - 260) / 2);
                              return S::Pieces{S::Piece{QRectF(x, 16, 260, 260), 8, 1, std::nullopt, false}};
                            },
                            true, parent);
}

}  // namespace tw
