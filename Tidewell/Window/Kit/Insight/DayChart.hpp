#pragma once
// A chart over days on a categorical x axis (Qt Charts): filled areas under lines, optionally
// stacked on the series before, with dashed value grid lines labelled by the caller's formatter,
// at most six day labels, and a hover read-out: the day under the pointer gets a point marker and
// a bubble kept inside the plot. The hovered day changes only when the pointer crosses into
// another category, so moving within one redraws nothing.
#include <QChartView>
#include <QColor>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tidewell/Window/Kit/Insight/DayAxis.hpp"

namespace tw {

class ChartHoverBubble;
class ChartHoverOverlay;

struct DayChartSeries {
  std::vector<double> values;  // one per point, in series order; NaN leaves a gap (unstacked only)
  QColor colour;
  double strokeWidth = 1.5;
  bool stacked = false;  // drawn on top of the series before it
  std::optional<double> fillOpacity;  // a flat fill at this opacity; none: the fading gradient
};

class DayChart : public QChartView {
 public:
  // The bubble's title and lines for a hovered point (its index in series order).
  using HoverText = std::function<std::pair<QString, QStringList>(int point)>;
  using ValueLabel = std::function<std::string(double)>;

  explicit DayChart(QWidget* parent = nullptr);
  ~DayChart() override;

  // `labels` are the points' x values in series order; every series has one value per label.
  // Without a fixed domain the y range is a round one over the values and zero.
  void setData(std::vector<std::string> labels, std::vector<DayChartSeries> series, ValueLabel yLabel,
               HoverText hoverText, std::optional<std::pair<double, double>> yDomain = std::nullopt);

  const std::vector<DayAxisMark>& xMarks() const { return marks_; }
  const std::vector<double>& yTicks() const { return ticks_; }
  QStringList yTickLabels() const;
  std::optional<std::string> hovered() const { return hovered_; }
  // The point marked for the hovered day: the first whose label equals it.
  std::optional<int> markedPoint() const;
  ChartHoverBubble* bubble() const { return bubble_; }
  // The hover marker's colour; the top series' colour unless set.
  void setMarkerColour(const QColor& colour) { markerColour_ = colour; }
  // Sets the hovered day as the pointer would.
  void setHovered(const std::optional<std::string>& day);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void drawForeground(QPainter* painter, const QRectF& rect) override;

 private:
  void placeBubble();
  std::optional<std::string> categoryAt(double x) const;
  double pointX(int category) const;
  double valueY(double value) const;

  std::vector<std::string> labels_;
  std::vector<std::string> categories_;
  std::vector<int> categoryOfPoint_;
  std::vector<DayChartSeries> series_;
  std::vector<DayAxisMark> marks_;
  std::vector<double> ticks_;
  double yMin_ = 0;
  double yMax_ = 1;
  std::vector<double> top_;  // the topmost value of each point, where its marker sits
  ValueLabel yLabel_;
  HoverText hoverText_;
  std::optional<std::string> hovered_;
  std::optional<QColor> markerColour_;
  ChartHoverOverlay* overlay_ = nullptr;
  ChartHoverBubble* bubble_ = nullptr;
};

}  // namespace tw
