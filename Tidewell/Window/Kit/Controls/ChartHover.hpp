#pragma once
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tidewell/Window/Kit/Controls/SelectionBinding.hpp"

namespace tw {

// A few evenly spread labels of a long category axis, always the first and the last; a count
// of one or less, or not below the number of labels, keeps them all.
std::vector<std::string> evenlySpacedSample(const std::vector<std::string>& labels, int count);

enum class AxisLabelAnchor { topLeading, topTrailing };

// The read-out over a hovered chart point: a title line and value lines in a small bubble.
class ChartHoverBubble final : public QWidget {
 public:
  ChartHoverBubble(const QString& title, const QStringList& lines, QWidget* parent = nullptr);
  // The first axis label hangs right of its mark and the last left, so neither leaves the plot;
  // none (the default centred placement) for the rest and for values that are not text.
  static std::optional<AxisLabelAnchor> anchor(const std::optional<std::string>& axisValue, const std::vector<std::string>& categories);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QStringList lines_;
};

// What a chart tells its hover overlay: its plot area (none while it has no data) and the
// category at an x position inside that area.
struct ChartProxy {
  std::function<std::optional<QRectF>()> plotFrame;
  std::function<std::optional<std::string>(double x)> categoryAt;
};

// Turns pointer positions over a category chart into the hovered category, writing the binding
// only when the category changes.
class ChartHoverTracker {
 public:
  ChartHoverTracker(ChartProxy proxy, Binding<std::optional<std::string>> selection);
  void pointerAt(const QPointF& location);
  void pointerLeft();

 private:
  ChartProxy proxy_;
  Binding<std::optional<std::string>> selection_;
};

// A transparent layer over a chart that feeds the tracker from the pointer.
class ChartHoverOverlay final : public QWidget {
 public:
  ChartHoverOverlay(ChartProxy proxy, Binding<std::optional<std::string>> selection, QWidget* parent = nullptr);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  ChartHoverTracker tracker_;
};

}  // namespace tw
