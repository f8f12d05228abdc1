#include "Tidewell/Window/Kit/Controls/ChartHover.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"

namespace tw {

namespace {

constexpr double bubblePaddingX = 7;
constexpr double bubblePaddingY = 4;
constexpr double bubbleLineSpacing = 1;
constexpr double bubbleRadius = 5;

QFont bubbleFont(bool title) {
  QFont font = Theme::fixedPitchFont();
  font.setPixelSize(11);
  font.setWeight(title ? QFont::DemiBold : QFont::Normal);
  return font;
}

}  // namespace

std::vector<std::string> evenlySpacedSample(const std::vector<std::string>& labels, int count) {
  const auto size = static_cast<long long>(labels.size());
  if (count <= 1 || count >= size) return labels;
  const double step = static_cast<double>(size - 1) / static_cast<double>(count - 1);
  std::vector<std::string> picked;
  long long previous = -1;
  for (int index = 0; index < count; ++index) {
    const long long position = std::llround(static_cast<double>(index) * step);
    if (position == previous) continue;  // indices only grow, so a repeat is the last one taken
    previous = position;
    picked.push_back(labels[static_cast<std::size_t>(position)]);
  }
  return picked;
}

ChartHoverBubble::ChartHoverBubble(const QString& title, const QStringList& lines, QWidget* parent)
    : QWidget(parent), title_(title), lines_(lines) {
  setAttribute(Qt::WA_TranslucentBackground);
}

std::optional<AxisLabelAnchor> ChartHoverBubble::anchor(const std::optional<std::string>& axisValue, const std::vector<std::string>& categories) {
  if (!axisValue || categories.empty()) return std::nullopt;
  if (*axisValue == categories.front()) return AxisLabelAnchor::topLeading;
  if (*axisValue == categories.back()) return AxisLabelAnchor::topTrailing;
  return std::nullopt;
}

QSize ChartHoverBubble::sizeHint() const {
  const QFontMetricsF titleMetrics(bubbleFont(true));
  const QFontMetricsF lineMetrics(bubbleFont(false));
  double width = titleMetrics.horizontalAdvance(title_);
  double height = titleMetrics.height();
  for (const QString& line : lines_) {
    width = std::max(width, lineMetrics.horizontalAdvance(line));
    height += bubbleLineSpacing + lineMetrics.height();
  }
  return {static_cast<int>(std::ceil(width + 2 * bubblePaddingX)), static_cast<int>(std::ceil(height + 2 * bubblePaddingY))};
}

void ChartHoverBubble::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor primary = palette().color(QPalette::WindowText);
  // The platform's regular material: the window colour, slightly see-through.
  ControlPaint::fillRounded(painter, rect(), bubbleRadius, ControlPaint::withAlpha(palette().color(QPalette::Window), 0.92));
  ControlPaint::strokeRoundedInside(painter, rect(), bubbleRadius, 1, ControlPaint::withAlpha(primary, 0.15));
  double y = bubblePaddingY;
  painter.setFont(bubbleFont(true));
  painter.setPen(primary);
  const double titleHeight = QFontMetricsF(painter.font()).height();
  painter.drawText(QRectF(bubblePaddingX, y, width() - 2 * bubblePaddingX, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title_);
  y += titleHeight;
  painter.setFont(bubbleFont(false));
  painter.setPen(ControlEnvironment::foreground(this, ControlEnvironment::Level::secondary));
  const double lineHeight = QFontMetricsF(painter.font()).height();
  for (const QString& line : lines_) {
    y += bubbleLineSpacing;
    painter.drawText(QRectF(bubblePaddingX, y, width() - 2 * bubblePaddingX, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += lineHeight;
  }
}

ChartHoverTracker::ChartHoverTracker(ChartProxy proxy, Binding<std::optional<std::string>> selection)
    : proxy_(std::move(proxy)), selection_(std::move(selection)) {}

void ChartHoverTracker::pointerAt(const QPointF& location) {
  const std::optional<QRectF> plot = proxy_.plotFrame();
  if (!plot) return;
  const std::optional<std::string> category = proxy_.categoryAt(location.x() - plot->left());
  if (category != selection_.get()) selection_.set(category);
}

void ChartHoverTracker::pointerLeft() {
  if (selection_.get()) selection_.set(std::nullopt);
}

ChartHoverOverlay::ChartHoverOverlay(ChartProxy proxy, Binding<std::optional<std::string>> selection, QWidget* parent)
    : QWidget(parent), tracker_(std::move(proxy), std::move(selection)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
}

void ChartHoverOverlay::mouseMoveEvent(QMouseEvent* event) {
  tracker_.pointerAt(event->position());
  QWidget::mouseMoveEvent(event);
}

void ChartHoverOverlay::leaveEvent(QEvent* event) {
  tracker_.pointerLeft();
  QWidget::leaveEvent(event);
}

}  // namespace tw
