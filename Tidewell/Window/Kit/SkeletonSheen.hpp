#pragma once
// The skeleton look shared by the placeholder canvas and by lists that paint placeholder rows
// among their real ones: the pieces in the skeleton tint, and the highlight band that sweeps
// across every skeleton of the window in step. One clock redraws every running sheen.
#include <QObject>
#include <QRegion>

#include <functional>

#include "Tidewell/Window/Kit/SkeletonShapes.hpp"

class QPainter;
class QTimer;
class QWidget;

namespace tw {

// Draws the pieces on `surface` (the widget the painter paints), with the band when `sheen`.
void paintSkeletonPieces(QPainter& painter, const SkeletonShapes::Pieces& pieces, const QWidget& surface, bool sheen);
// The band's left edge in window coordinates at a moment (seconds): the same for every skeleton.
double skeletonSheenPhase(double seconds);

// Ticks (at most 60 times a second) everything whose sheen is running; idle when nothing runs.
class SkeletonSheenClock {
 public:
  static SkeletonSheenClock& shared();
  void add(const void* key, std::function<void()> tick);
  void remove(const void* key);
  bool contains(const void* key) const;

 private:
  std::vector<std::pair<const void*, std::function<void()>>> ticks_;
  QTimer* timer_ = nullptr;
};

// Keeps a list's placeholder rows moving: while they are shown their region of the surface is
// redrawn on every tick, for at most 20 s and never under Reduce Motion.
class SkeletonRowsSheen final : public QObject {
 public:
  static constexpr int lifetimeMs = 20'000;

  // `region` tells where on `surface` the placeholder rows are now.
  SkeletonRowsSheen(QWidget* surface, std::function<QRegion()> region);
  ~SkeletonRowsSheen() override;

  // Placeholder rows appeared (the band starts) or went (it stops).
  void setRowsShown(bool shown);
  bool running() const;

 private:
  void stop();

  QWidget* surface_;
  std::function<QRegion()> region_;
  QTimer* lifetime_;
  bool shown_ = false;
};

}  // namespace tw
