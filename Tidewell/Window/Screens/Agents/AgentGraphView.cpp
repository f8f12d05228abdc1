#include "Tidewell/Window/Screens/Agents/AgentGraphView.hpp"

#include <QAbstractButton>
#include <QDateTime>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Agents/AgentGraphText.hpp"

namespace tw {

namespace {

const QColor graphOrange(255, 149, 0);
const QColor graphGreen(52, 199, 89);
const QColor graphRed(255, 59, 48);

QColor accent() { return Theme::toneColor(Theme::Tone::accent); }

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

QString graphText(const std::string& text) { return QString::fromStdString(text); }

double nowSeconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

QColor metricColour(AgentGraphText::Metric::Tint tint, const QColor& primary) {
  switch (tint) {
    case AgentGraphText::Metric::Tint::accent: return accent();
    case AgentGraphText::Metric::Tint::orange: return graphOrange;
    case AgentGraphText::Metric::Tint::none: return primary;
  }
  return primary;
}

QPointF bezierPoint(const AgentGraphLayout::Edge& edge, double u) {
  const double d = (edge.to.x - edge.from.x) * 0.5;
  const QPointF p0(edge.from.x, edge.from.y), p1(edge.from.x + d, edge.from.y), p2(edge.to.x - d, edge.to.y),
      p3(edge.to.x, edge.to.y);
  const double v = 1 - u;
  return v * v * v * p0 + 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u * p3;
}

}  // namespace

// One client or tool box: a button that paints its chrome, symbol, texts and metric.
class AgentGraphNodeButton final : public QAbstractButton {
 public:
  explicit AgentGraphNodeButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
  }

  void setClient(const AgentGraphLayout::ClientNode& node) {
    client_ = node;
    tool_.reset();
    setFixedSize(212, 44);
    setObjectName(graphText("agent-activity-node-client-" + AXID::slug(node.id)));
    setAccessibleName(graphText(AgentGraphText::clientLabel(node)));
    setToolTip(plainToolTip(localized("Show this client's calls in Activity")));
    update();
  }
  void setTool(const AgentGraphLayout::ToolNode& node) {
    tool_ = node;
    client_.reset();
    setFixedSize(212, 40);
    setObjectName(graphText("agent-activity-node-tool-" + AXID::slug(node.id)));
    setAccessibleName(graphText(AgentGraphText::toolLabel(node)));
    setToolTip(plainToolTip(localized("Show this tool's calls in Activity")));
    update();
  }
  const std::optional<AgentGraphLayout::ClientNode>& client() const { return client_; }
  const std::optional<AgentGraphLayout::ToolNode>& tool() const { return tool_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::Text);
    if (client_) {
      paintClient(painter, *client_, primary);
    } else if (tool_) {
      paintTool(painter, *tool_, primary);
    }
  }

 private:
  void chrome(QPainter& painter, bool active, const QColor& tint, double radius) const {
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    if (active) {
      for (int ring = 3; ring >= 1; --ring) {
        painter.setPen(QPen(withAlpha(tint, 0.45 / (ring * 2.0)), ring * 2.0));
        painter.drawPath(shape);
      }
    }
    painter.fillPath(shape, palette().color(QPalette::Base));
    if (underMouse() || isDown()) painter.fillPath(shape, withAlpha(palette().color(QPalette::Text), isDown() ? 0.12 : 0.06));
    painter.setPen(active ? QPen(tint, 1.5) : QPen(withAlpha(palette().color(QPalette::Text), 0.1), 1));
    painter.drawPath(shape);
  }

  void paintMetric(QPainter& painter, const AgentGraphText::Metric& value, const QRectF& area, const QColor& primary) const {
    QFont big = Theme::calloutFont();
    big.setWeight(QFont::DemiBold);
    painter.setFont(big);
    painter.setPen(metricColour(value.tint, primary));
    painter.drawText(QRectF(area.x(), area.y(), area.width(), area.height() * 0.55), Qt::AlignRight | Qt::AlignBottom,
                     graphText(value.value));
    QFont small = Theme::captionFont();
    small.setPixelSize(small.pixelSize() - 1);
    painter.setFont(small);
    painter.setPen(Theme::secondaryText());
    painter.drawText(QRectF(area.x(), area.y() + area.height() * 0.55, area.width(), area.height() * 0.45),
                     Qt::AlignRight | Qt::AlignTop, graphText(value.label));
  }

  double metricWidth(const AgentGraphText::Metric& value) const {
    QFont big = Theme::calloutFont();
    big.setWeight(QFont::DemiBold);
    QFont small = Theme::captionFont();
    small.setPixelSize(small.pixelSize() - 1);
    return std::max(QFontMetricsF(big).horizontalAdvance(graphText(value.value)),
                    QFontMetricsF(small).horizontalAdvance(graphText(value.label)));
  }

  void paintClient(QPainter& painter, const AgentGraphLayout::ClientNode& node, const QColor& primary) {
    const QColor tint = node.burstPerSecond ? graphOrange : node.inflight > 0 ? accent() : Theme::secondaryText();
    chrome(painter, node.burstPerSecond.has_value() || node.inflight > 0, tint, 10);
    const char* symbol = node.isOneShot ? "terminal" : node.panel ? "macwindow" : "brain";
    const QRectF badge(8, (height() - 26) / 2.0, 26, 26);
    QPainterPath square;
    square.addRoundedRect(badge, 7, 7);
    painter.fillPath(square, withAlpha(tint, 0.15));
    painter.drawPixmap(badge.adjusted(6, 6, -6, -6).toRect(), Theme::tintedSymbol(symbol, tint, 14));
    const auto value = AgentGraphText::clientMetric(node);
    const double valueWidth = metricWidth(value);
    const double right = width() - 8;
    paintMetric(painter, value, QRectF(right - valueWidth, 4, valueWidth, height() - 8), primary);
    const double textLeft = badge.right() + 8;
    double textRight = right - valueWidth - 8;
    QFont title = Theme::calloutFont();
    title.setWeight(QFont::DemiBold);
    QString count;
    if (node.connections >= 2) {
      count = QStringLiteral("×%1").arg(node.connections);
      QFont caption = Theme::captionFont();
      caption.setWeight(QFont::DemiBold);
      const double countWidth = QFontMetricsF(caption).horizontalAdvance(count);
      const QString host = QFontMetricsF(title).elidedText(graphText(node.host), Qt::ElideRight, textRight - textLeft - countWidth - 4);
      painter.setFont(title);
      painter.setPen(primary);
      const double hostWidth = QFontMetricsF(title).horizontalAdvance(host);
      painter.drawText(QRectF(textLeft, 4, hostWidth + 1, 20), Qt::AlignLeft | Qt::AlignVCenter, host);
      painter.setFont(caption);
      painter.setPen(Theme::secondaryText());
      painter.drawText(QRectF(textLeft + hostWidth + 4, 4, countWidth + 1, 20), Qt::AlignLeft | Qt::AlignVCenter, count);
    } else {
      painter.setFont(title);
      painter.setPen(primary);
      painter.drawText(QRectF(textLeft, 4, textRight - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(title).elidedText(graphText(node.host), Qt::ElideRight, textRight - textLeft));
    }
    painter.setFont(Theme::captionFont());
    painter.setPen(Theme::secondaryText());
    painter.drawText(QRectF(textLeft, 22, textRight - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(Theme::captionFont())
                         .elidedText(graphText(AgentGraphText::clientDetail(node)), Qt::ElideRight, textRight - textLeft));
  }

  void paintTool(QPainter& painter, const AgentGraphLayout::ToolNode& node, const QColor& primary) {
    const bool busy = node.inflight > 0 || node.burstPerSecond.has_value();
    const bool warm = node.destructive || node.burstPerSecond.has_value();
    chrome(painter, busy, warm ? graphOrange : accent(), 9);
    QColor dot = busy ? (warm ? graphOrange : accent())
                      : (node.destructive ? withAlpha(graphOrange, 0.55) : withAlpha(Theme::secondaryText(), 0.35));
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(10, (height() - 7) / 2.0, 7, 7));
    const auto value = AgentGraphText::toolMetric(node);
    const double valueWidth = metricWidth(value);
    const double right = width() - 10;
    paintMetric(painter, value, QRectF(right - valueWidth, 3, valueWidth, height() - 6), primary);
    const double textLeft = 25;
    const double textWidth = right - valueWidth - 8 - textLeft;
    QFont name = Theme::fixedPitchFont();
    name.setPixelSize(Theme::captionFont().pixelSize());
    name.setWeight(QFont::DemiBold);
    painter.setFont(name);
    painter.setPen(primary);
    painter.drawText(QRectF(textLeft, 3, textWidth, 17), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(name).elidedText(graphText(node.id), Qt::ElideMiddle, textWidth));
    painter.setFont(Theme::captionFont());
    painter.setPen(Theme::secondaryText());
    painter.drawText(QRectF(textLeft, 20, textWidth, 17), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(Theme::captionFont())
                         .elidedText(graphText(AgentGraphText::toolSubtitle(node)), Qt::ElideRight, textWidth));
  }

  std::optional<AgentGraphLayout::ClientNode> client_;
  std::optional<AgentGraphLayout::ToolNode> tool_;
};

AgentGraphView::AgentGraphView(QWidget* parent) : QWidget(parent) {
  setObjectName("agent-activity-graph");
  clock_ = new QTimer(this);
  clock_->setInterval(frameIntervalMs);
  connect(clock_, &QTimer::timeout, this, [this] { update(); });
  setInputs({}, {}, 0, false);
}

AgentGraphView::~AgentGraphView() = default;

double AgentGraphView::pulse(double seconds) { return std::abs(std::sin(2.2 * seconds)) * 0.45 + 0.55; }

bool AgentGraphView::animating() const {
  return layout_.hasSteadyActivity() && !ControlEnvironment::reduceMotion(this) && isVisible() && window() &&
         !window()->isMinimized();
}

void AgentGraphView::setInputs(const ToolActivityLog::Snapshot& snapshot, const AgentPresence& presence,
                               std::int64_t inflight, bool gatewayLive) {
  snapshot_ = snapshot;
  presence_ = presence;
  inflight_ = inflight;
  gatewayLive_ = gatewayLive;
  const double height = AgentGraphLayout::preferredHeight(AgentGraphLayout::clientRowCount(presence_.clients),
                                                          AgentGraphLayout::toolRowCount(snapshot_));
  setFixedHeight(static_cast<int>(std::ceil(height)));
  setAccessibleName(graphText(AgentGraphText::graphLabel(presence_.persistentClients(), inflight_)));
  relayout();
}

void AgentGraphView::relayout() {
  layout_ = AgentGraphLayout::make(snapshot_, presence_, {static_cast<double>(width()), static_cast<double>(height())});
  std::map<std::string, AgentGraphNodeButton*> kept;
  auto take = [&](const std::string& key) {
    auto found = nodes_.find(key);
    AgentGraphNodeButton* button = nullptr;
    if (found != nodes_.end()) {
      button = found->second;
      nodes_.erase(found);
    } else {
      button = new AgentGraphNodeButton(this);
      connect(button, &QAbstractButton::clicked, this, [this, button] {
        if (button->client() && onSelectClient) onSelectClient(*button->client());
        if (button->tool() && onSelectTool) onSelectTool(*button->tool());
      });
    }
    kept[key] = button;
    return button;
  };
  for (const auto& node : layout_.clients) {
    auto* button = take("c:" + node.id);
    button->setClient(node);
    button->move(static_cast<int>(std::lround(node.point.x - 106)), static_cast<int>(std::lround(node.point.y - 22)));
    button->show();
  }
  for (const auto& node : layout_.tools) {
    auto* button = take("t:" + node.id);
    button->setTool(node);
    button->move(static_cast<int>(std::lround(node.point.x - 106)), static_cast<int>(std::lround(node.point.y - 20)));
    button->show();
  }
  for (auto& [key, button] : nodes_) delete button;
  nodes_ = std::move(kept);
  updateClock();
  update();
}

void AgentGraphView::updateClock() {
  if (animating()) {
    if (!clock_->isActive()) clock_->start();
  } else {
    clock_->stop();
  }
}

double AgentGraphView::clientColumnX() const { return std::max(0.17 * width(), 118.0); }

void AgentGraphView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void AgentGraphView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateClock();
}

void AgentGraphView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  clock_->stop();
}

void AgentGraphView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  updateClock();
}

void AgentGraphView::paintEvent(QPaintEvent*) {
  ++paints_;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath panel;
  panel.addRoundedRect(area, 12, 12);
  painter.setClipPath(panel);
  painter.fillPath(panel, Theme::cardFill());
  const QColor dots = withAlpha(palette().color(QPalette::Text), 0.07);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dots);
  for (double y = 9; y < height(); y += 18) {
    for (double x = 9; x < width(); x += 18) painter.drawEllipse(QRectF(x, y, 1.6, 1.6));
  }
  const bool moving = animating();
  const double seconds = nowSeconds();
  paintEdges(painter, moving ? std::fmod(seconds, beadPeriod) : 0.0);
  const double clientX = clientColumnX();
  const double toolX = width() - clientX;
  if (layout_.clients.empty()) paintGhost(painter, graphText(localized("no clients connected")), {clientX, height() * 0.5}, {212, 44});
  paintHub(painter, moving ? pulse(seconds) : (layout_.hasSteadyActivity() ? 1.0 : 0.0));
  if (layout_.tools.empty()) paintGhost(painter, graphText(localized("no tool called yet")), {toolX, height() * 0.5}, {212, 40});
  painter.setFont(Theme::captionFont());
  painter.setPen(Theme::secondaryText());
  auto note = [&](const std::string& text, double x) {
    painter.drawText(QRectF(x - 150, height() - 24, 300, 20), Qt::AlignCenter, graphText(text));
  };
  if (layout_.hiddenClientCount > 0) {
    note(localizedFormat("+%lld more clients in Activity", {static_cast<long long>(layout_.hiddenClientCount)}), clientX);
  }
  if (layout_.hiddenToolCount > 0) {
    note(localizedFormat("+%lld more tools in By tool", {static_cast<long long>(layout_.hiddenToolCount)}), toolX);
  }
  painter.setClipping(false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Theme::hairline(), 1));
  painter.drawPath(panel);
}

void AgentGraphView::paintEdges(QPainter& painter, double phase) const {
  std::vector<const AgentGraphLayout::Edge*> order;
  for (const auto& edge : layout_.edges) {
    if (!edge.isActive) order.push_back(&edge);
  }
  for (const auto& edge : layout_.edges) {
    if (edge.isActive) order.push_back(&edge);
  }
  painter.setBrush(Qt::NoBrush);
  for (const auto* edge : order) {
    QPainterPath path(QPointF(edge->from.x, edge->from.y));
    const double d = (edge->to.x - edge->from.x) * 0.5;
    path.cubicTo(QPointF(edge->from.x + d, edge->from.y), QPointF(edge->to.x - d, edge->to.y), QPointF(edge->to.x, edge->to.y));
    if (!edge->isActive) {
      painter.setPen(QPen(withAlpha(Theme::secondaryText(), 0.28), edge->weight));
      painter.drawPath(path);
      continue;
    }
    const QColor colour = edge->isCaution ? graphOrange : accent();
    painter.setPen(QPen(withAlpha(colour, 0.22), edge->weight + 6, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(path);
    painter.setPen(QPen(colour, edge->weight + 1, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(path);
    if (edge->isCaution) continue;
    const double first = std::clamp(phase / beadPeriod, 0.0, 1.0);
    double second = first + 0.5;
    second = std::clamp(second - std::floor(second), 0.0, 1.0);
    for (double u : {first, second}) {
      const QPointF centre = bezierPoint(*edge, u);
      painter.setPen(Qt::NoPen);
      painter.setBrush(withAlpha(colour, 0.22));
      painter.drawEllipse(centre, 8, 8);
      painter.setBrush(Qt::white);
      painter.drawEllipse(centre, 3.5, 3.5);
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(colour, 1.5));
      painter.drawEllipse(centre, 3.5, 3.5);
    }
  }
}

void AgentGraphView::paintHub(QPainter& painter, double pulseValue) const {
  const bool active = layout_.hasSteadyActivity();
  const QRectF box(layout_.hub.x - 86, layout_.hub.y - 42, 172, 84);
  QPainterPath shape;
  shape.addRoundedRect(box, 14, 14);
  if (active) {
    for (int ring = 4; ring >= 1; --ring) {
      painter.setPen(QPen(withAlpha(accent(), 0.45 * pulseValue / (ring * 2.0)), ring * 3.0));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(shape);
    }
  }
  painter.fillPath(shape, palette().color(QPalette::Base));
  const QColor liveColour = gatewayLive_ ? graphGreen : graphRed;
  if (active) {
    painter.setPen(QPen(withAlpha(accent(), 0.35 + 0.65 * pulseValue), 2));
  } else {
    painter.setPen(QPen(withAlpha(liveColour, 0.5), 1.5));
  }
  painter.drawPath(shape);

  QFont title = Theme::calloutFont();
  title.setWeight(QFont::DemiBold);
  const QString titleText = graphText(localized("MCP gateway"));
  const double titleWidth = QFontMetricsF(title).horizontalAdvance(titleText) + 20;
  const double left = box.center().x() - titleWidth / 2;
  painter.drawPixmap(QRectF(left, box.top() + 14, 14, 14).toRect(),
                     Theme::tintedSymbol("antenna.radiowaves.left.and.right", active ? accent() : liveColour, 14));
  painter.setFont(title);
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QRectF(left + 20, box.top() + 10, titleWidth, 22), Qt::AlignLeft | Qt::AlignVCenter, titleText);
  QFont status = Theme::captionFont();
  status.setWeight(QFont::Medium);
  const QString statusText = graphText(gatewayLive_ ? localized("live") : localized("not running"));
  const double statusWidth = QFontMetricsF(status).horizontalAdvance(statusText) + 10;
  const double statusLeft = box.center().x() - statusWidth / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(liveColour);
  painter.drawEllipse(QRectF(statusLeft, box.top() + 40, 6, 6));
  painter.setFont(status);
  painter.setPen(liveColour);
  painter.drawText(QRectF(statusLeft + 10, box.top() + 34, statusWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, statusText);
  painter.setFont(Theme::captionFont());
  painter.setPen(Theme::secondaryText());
  painter.drawText(QRectF(box.left(), box.top() + 54, box.width(), 18), Qt::AlignCenter,
                   graphText(AgentGraphText::hubCounts(presence_.persistentClients(), inflight_)));
}

void AgentGraphView::paintGhost(QPainter& painter, const QString& text, QPointF centre, QSizeF size) const {
  const QRectF box(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
  QPen pen(withAlpha(palette().color(QPalette::Text), 0.18), 1);
  pen.setDashPattern({4, 3});
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.setFont(Theme::captionFont());
  painter.setPen(Theme::secondaryText());
  painter.drawText(box, Qt::AlignCenter, text);
}

}  // namespace tw
