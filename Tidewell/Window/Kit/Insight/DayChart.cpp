#include "Tidewell/Window/Kit/Insight/DayChart.hpp"

#include <QAreaSeries>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "Tidewell/Window/Kit/Controls/ChartHover.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {

constexpr double dayChartLabelGap = 4;
constexpr double dayChartMarkerDiameter = 6.8;  // a point symbol of 36 square points

const QFont& dayChartAxisFont() { return Theme::captionFont(); }

QPen dayChartGridPen(const QColor& colour) {
  QPen pen(colour, 0.5);
  pen.setDashPattern({4, 8});  // 2 on, 4 off at half a point
  return pen;
}

QLinearGradient dayChartAreaFill(const QColor& colour) {
  QLinearGradient gradient(0, 0, 0, 1);
  gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
  QColor top = colour;
  top.setAlphaF(0.30f);
  QColor bottom = colour;
  bottom.setAlphaF(0.02f);
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  return gradient;
}

}  // namespace

DayChart::DayChart(QWidget* parent) : QChartView(new QChart(), parent) {
  setObjectName(QStringLiteral("day-chart"));
  setFrameShape(QFrame::NoFrame);
  setRenderHint(QPainter::Antialiasing);
  setBackgroundBrush(Qt::NoBrush);
  setStyleSheet(QStringLiteral("background: transparent;"));
  chart()->legend()->hide();
  chart()->setBackgroundVisible(false);
  chart()->setBackgroundRoundness(0);
  chart()->layout()->setContentsMargins(0, 0, 0, 0);
  chart()->setAnimationOptions(QChart::NoAnimation);

  ChartProxy proxy{[this]() -> std::optional<QRectF> {
                     const QRectF plot = chart()->plotArea();
                     if (plot.width() <= 0 || categories_.empty()) return std::nullopt;
                     return plot;
                   },
                   [this](double x) { return categoryAt(x); }};
  overlay_ = new ChartHoverOverlay(
      std::move(proxy),
      Binding<std::optional<std::string>>{[this] { return hovered_; }, [this](const std::optional<std::string>& day) { setHovered(day); }},
      this);
  overlay_->setObjectName(QStringLiteral("day-chart-hover"));
  setData({}, {}, {}, {});
}

DayChart::~DayChart() = default;

void DayChart::setData(std::vector<std::string> labels, std::vector<DayChartSeries> series, ValueLabel yLabel,
                       HoverText hoverText, std::optional<std::pair<double, double>> yDomain) {
  labels_ = std::move(labels);
  series_ = std::move(series);
  yLabel_ = std::move(yLabel);
  hoverText_ = std::move(hoverText);
  categories_ = dayCategories(labels_);
  categoryOfPoint_ = dayCategoryIndices(labels_);
  marks_ = dayLabelAxisMarks(labels_);

  // Stacked series sit on the running top of the ones before them.
  std::vector<std::vector<double>> tops;
  std::vector<double> running(labels_.size(), 0.0);
  double low = 0;
  double high = 0;
  for (const DayChartSeries& one : series_) {
    std::vector<double> top(labels_.size(), 0.0);
    for (std::size_t point = 0; point < labels_.size(); ++point) {
      const double value = point < one.values.size() && std::isfinite(one.values[point]) ? one.values[point] : 0.0;
      top[point] = (one.stacked ? running[point] : 0.0) + value;
      low = std::min(low, top[point]);
      high = std::max(high, top[point]);
    }
    running = top;
    tops.push_back(std::move(top));
  }
  top_ = tops.empty() ? std::vector<double>(labels_.size(), 0.0) : tops.back();
  for (const auto& one : tops)
    for (std::size_t point = 0; point < one.size(); ++point) top_[point] = std::max(top_[point], one[point]);

  if (yDomain && yDomain->second > yDomain->first) {
    ticks_ = fixedDomainTicks(yDomain->first, yDomain->second);
  } else {
    ticks_ = niceValueTicks(low, high);
  }
  yMin_ = yDomain && yDomain->second > yDomain->first ? yDomain->first : ticks_.front();
  yMax_ = yDomain && yDomain->second > yDomain->first ? yDomain->second : ticks_.back();

  chart()->removeAllSeries();
  for (QAbstractAxis* axis : chart()->axes()) {
    chart()->removeAxis(axis);
    delete axis;
  }
  auto* xAxis = new QValueAxis();
  const double count = static_cast<double>(categories_.size());
  xAxis->setRange(count > 1 ? 0 : -0.5, count > 1 ? count - 1 : 0.5);
  xAxis->setLabelsVisible(false);
  xAxis->setGridLineVisible(false);
  xAxis->setLineVisible(false);
  xAxis->setTickCount(2);
  auto* yAxis = new QValueAxis();
  yAxis->setRange(yMin_, yMax_);
  yAxis->setLabelsVisible(false);
  yAxis->setLineVisible(false);
  yAxis->setTickType(QValueAxis::TicksDynamic);
  yAxis->setTickAnchor(ticks_.empty() ? 0 : ticks_.front());
  yAxis->setTickInterval(ticks_.size() > 1 ? ticks_[1] - ticks_[0] : 1);
  yAxis->setGridLinePen(dayChartGridPen(palette().color(QPalette::WindowText).lighter(150)));
  chart()->addAxis(xAxis, Qt::AlignBottom);
  chart()->addAxis(yAxis, Qt::AlignLeft);

  for (std::size_t index = 0; index < series_.size(); ++index) {
    const DayChartSeries& one = series_[index];
    // A value that is not a number breaks the line and the area (stacked series have none).
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t point = 0; point < labels_.size(); ++point) {
      const bool present = one.stacked || (point < one.values.size() && std::isfinite(one.values[point]));
      if (!present) continue;
      if (!runs.empty() && runs.back().second == point) {
        runs.back().second = point + 1;
      } else {
        runs.push_back({point, point + 1});
      }
    }
    for (const auto& [first, end] : runs) {
      // The area keeps its bounding lines as children: it does not own them otherwise.
      auto* area = new QAreaSeries();
      auto* upper = new QLineSeries(area);
      auto* line = new QLineSeries();
      QList<QPointF> points;
      for (std::size_t point = first; point < end; ++point)
        points.append(QPointF(categoryOfPoint_[point], tops[index][point]));
      upper->replace(points);
      line->replace(points);
      QLineSeries* lower = nullptr;
      if (one.stacked && index > 0) {
        lower = new QLineSeries(area);
        QList<QPointF> base;
        for (std::size_t point = first; point < end; ++point)
          base.append(QPointF(categoryOfPoint_[point], tops[index - 1][point]));
        lower->replace(base);
      }
      area->setUpperSeries(upper);
      if (lower) area->setLowerSeries(lower);
      area->setPen(Qt::NoPen);
      if (one.fillOpacity) {
        QColor flat = one.colour;
        flat.setAlphaF(static_cast<float>(*one.fillOpacity));
        area->setBrush(flat);
      } else {
        area->setBrush(dayChartAreaFill(one.colour));
      }
      QPen stroke(one.colour, one.strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
      stroke.setMiterLimit(10);
      line->setPen(stroke);
      for (QAbstractSeries* drawn : {static_cast<QAbstractSeries*>(area), static_cast<QAbstractSeries*>(line)}) {
        chart()->addSeries(drawn);
        drawn->attachAxis(xAxis);
        drawn->attachAxis(yAxis);
      }
    }
  }

  // Room for the value labels on the left and the day labels below.
  const QFontMetricsF metrics(dayChartAxisFont());
  double labelWidth = 0;
  for (const QString& text : yTickLabels()) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(text));
  chart()->setMargins(QMargins(static_cast<int>(std::ceil(labelWidth + 6)), 6, 2,
                               static_cast<int>(std::ceil(metrics.height() + dayChartLabelGap))));
  setHovered(hovered_);
}

QStringList DayChart::yTickLabels() const {
  QStringList texts;
  for (double tick : ticks_) texts.append(yLabel_ ? QString::fromStdString(yLabel_(tick)) : QString::number(tick));
  return texts;
}

std::optional<int> DayChart::markedPoint() const {
  if (!hovered_) return std::nullopt;
  for (std::size_t point = 0; point < labels_.size(); ++point)
    if (labels_[point] == *hovered_) return static_cast<int>(point);
  return std::nullopt;
}

void DayChart::setHovered(const std::optional<std::string>& day) {
  const bool changed = day != hovered_ || !bubble_ != !markedPoint();
  hovered_ = day;
  if (!changed && bubble_) {
    placeBubble();
    return;
  }
  delete bubble_;
  bubble_ = nullptr;
  if (const auto point = markedPoint(); point && hoverText_) {
    const auto [title, lines] = hoverText_(*point);
    bubble_ = new ChartHoverBubble(title, lines, this);
    bubble_->setObjectName(QStringLiteral("day-chart-bubble"));
    bubble_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bubble_->resize(bubble_->sizeHint());
    bubble_->show();
    placeBubble();
  }
  viewport()->update();
}

std::optional<std::string> DayChart::categoryAt(double x) const {
  const QRectF plot = chart()->plotArea();
  if (categories_.empty() || x < 0 || x > plot.width() || plot.width() <= 0) return std::nullopt;
  const double count = static_cast<double>(categories_.size());
  const double low = count > 1 ? 0 : -0.5;
  const double high = count > 1 ? count - 1 : 0.5;
  const long long index = std::clamp(std::llround(low + x / plot.width() * (high - low)), 0LL,
                                     static_cast<long long>(categories_.size()) - 1);
  return categories_[static_cast<std::size_t>(index)];
}

double DayChart::pointX(int category) const {
  const QRectF plot = chart()->plotArea();
  const double count = static_cast<double>(categories_.size());
  const double low = count > 1 ? 0 : -0.5;
  const double high = count > 1 ? count - 1 : 0.5;
  return plot.left() + (category - low) / (high - low) * plot.width();
}

double DayChart::valueY(double value) const {
  const QRectF plot = chart()->plotArea();
  return plot.bottom() - (value - yMin_) / (yMax_ - yMin_) * plot.height();
}

void DayChart::placeBubble() {
  const auto point = markedPoint();
  if (!bubble_ || !point) return;
  const QRectF plot = chart()->plotArea();
  const QPointF marker(pointX(categoryOfPoint_[*point]), valueY(top_[*point]));
  const QSize size = bubble_->sizeHint();
  const double x = std::clamp(marker.x() - size.width() / 2.0, plot.left(), std::max(plot.left(), plot.right() - size.width()));
  const double y = std::clamp(marker.y() - size.height() - 8, plot.top(), std::max(plot.top(), plot.bottom() - size.height()));
  bubble_->move(static_cast<int>(x), static_cast<int>(y));
}

void DayChart::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  overlay_->setGeometry(rect());
  overlay_->raise();
  if (bubble_) bubble_->raise();
  placeBubble();
}

void DayChart::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  const QRectF plot = chart()->plotArea();
  painter->save();
  painter->setFont(dayChartAxisFont());
  painter->setPen(palette().color(QPalette::PlaceholderText));
  const QFontMetricsF metrics(dayChartAxisFont());
  const QStringList tickTexts = yTickLabels();
  for (std::size_t index = 0; index < ticks_.size(); ++index) {
    const double y = valueY(ticks_[index]);
    painter->drawText(QRectF(0, y - metrics.height() / 2, plot.left() - 4, metrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, tickTexts[static_cast<int>(index)]);
  }
  for (const DayAxisMark& mark : marks_) {
    const QString text = QString::fromStdString(mark.label);
    const double width = metrics.horizontalAdvance(text);
    const double x = pointX(mark.category);
    double left = x - width / 2;
    if (mark.anchor == AxisLabelAnchor::topLeading) left = x;
    if (mark.anchor == AxisLabelAnchor::topTrailing) left = x - width;
    painter->drawText(QRectF(left, plot.bottom() + dayChartLabelGap, width + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
  }
  if (const auto point = markedPoint()) {
    const DayChartSeries* topSeries = series_.empty() ? nullptr : &series_.back();
    const QPointF centre(pointX(categoryOfPoint_[*point]), valueY(top_[*point]));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(markerColour_ ? *markerColour_ : topSeries ? topSeries->colour : palette().color(QPalette::Highlight));
    painter->drawEllipse(centre, dayChartMarkerDiameter / 2, dayChartMarkerDiameter / 2);
  }
  painter->restore();
}

}  // namespace tw
