#include "Tidewell/Window/Controls/CommandBar.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

#include "Tidewell/Window/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Controls/ControlPaint.hpp"
#include "Tidewell/Window/Theme.hpp"

namespace tw {

namespace {

constexpr double commandHeight = 32;
constexpr double commandRadius = 9;
constexpr double commandTile = 22;
constexpr double commandSpacing = 7;
constexpr double commandAccessorySide = 9;

QFont commandTitleFont(const QWidget* widget, bool prominent) {
  QFont font = widget->font();
  font.setPixelSize(13);
  font.setWeight(prominent ? QFont::DemiBold : QFont::Medium);
  return font;
}

double commandTitleWidth(const QWidget* widget, const CommandLabel& label, bool prominent) {
  return label.showsTitle ? QFontMetricsF(commandTitleFont(widget, prominent)).horizontalAdvance(label.title) : 0.0;
}

QColor opacityOf(const QColor& colour, double opacity) { return ControlPaint::withAlpha(colour, opacity); }

// The plate behind a command: the tinted prominent look, or the plain raised one.
void paintCommandSurface(QPainter& painter, const QWidget* widget, const QRectF& plate, bool prominent, bool pressed, bool lit) {
  const bool enabled = widget->isEnabled();
  if (prominent && enabled) {
    ControlPaint::dropShadow(painter, plate, commandRadius, QColor::fromRgbF(0, 0, 0, pressed ? 0.08f : 0.18f), pressed ? 1 : 2,
                             pressed ? 0.5 : 1);
    ControlPaint::fillRounded(painter, plate, commandRadius, ControlEnvironment::tint(widget));
    QPainterPath shape;
    shape.addRoundedRect(plate, commandRadius, commandRadius);
    QLinearGradient sheen(plate.topLeft(), plate.bottomLeft());
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.18f));
    sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillPath(shape, sheen);
    if (pressed) ControlPaint::fillRounded(painter, plate, commandRadius, QColor::fromRgbF(0, 0, 0, 0.16f));
    if (lit) ControlPaint::fillRounded(painter, plate, commandRadius, QColor::fromRgbF(1, 1, 1, 0.1f));
    QLinearGradient rim(plate.topLeft(), plate.bottomLeft());
    rim.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.32f));
    rim.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.08f));
    painter.save();
    painter.setPen(QPen(QBrush(rim), 0.75));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(plate.adjusted(0.375, 0.375, -0.375, -0.375), commandRadius - 0.375, commandRadius - 0.375);
    painter.restore();
    return;
  }
  if (enabled && !pressed) ControlPaint::dropShadow(painter, plate, commandRadius, Theme::controlShadow(), 1.5, 1);
  ControlPaint::fillRounded(painter, plate, commandRadius, enabled ? Theme::controlRaisedFill() : Theme::controlFill());
  const QColor state = pressed ? ControlEnvironment::pressFill(widget) : lit ? ControlEnvironment::hoverFill(widget) : QColor(Qt::transparent);
  ControlPaint::fillRounded(painter, plate, commandRadius, state);
  if (enabled) ControlPaint::strokeRoundedInside(painter, plate, commandRadius, 0.75, Theme::controlBorder());
}

void paintCommandLabelParts(QPainter& painter, const QWidget* widget, const CommandLabel& label, const CommandLabelGeometry& geometry,
                            bool prominent, double busyValue, BusyEffect effect) {
  using ControlEnvironment::Level;
  const bool enabled = widget->isEnabled();
  const QColor tileFill = !enabled ? Theme::controlFill() : prominent ? QColor::fromRgbF(1, 1, 1, 0.22f) : opacityOf(label.tint, 0.16);
  ControlPaint::fillRounded(painter, geometry.tile, 6, tileFill);
  const QColor iconColour = !enabled ? ControlEnvironment::foreground(widget, Level::tertiary) : prominent ? QColor(Qt::white) : label.tint;
  const QRectF icon(geometry.tile.center().x() - 6, geometry.tile.center().y() - 6, 12, 12);
  painter.save();
  if (effect == BusyEffect::rotate) {
    painter.translate(icon.center());
    painter.rotate(busyValue * 360.0);
    painter.translate(-icon.center());
  } else if (effect == BusyEffect::pulse) {
    painter.setOpacity(0.4 + 0.6 * std::abs(1.0 - 2.0 * busyValue));
  }
  ControlPaint::drawSymbol(painter, label.systemImage.c_str(), icon, iconColour);
  painter.restore();
  if (!geometry.title.isEmpty()) {
    painter.setFont(commandTitleFont(widget, prominent));
    painter.setPen(!enabled ? ControlEnvironment::foreground(widget, Level::tertiary) : prominent ? QColor(Qt::white)
                                                                                                  : ControlEnvironment::foreground(widget, Level::primary));
    painter.drawText(geometry.title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label.title);
  }
  if (label.accessory && !geometry.accessory.isEmpty()) {
    const QColor glyph = prominent && enabled ? QColor::fromRgbF(1, 1, 1, 0.8f) : ControlEnvironment::foreground(widget, Level::secondary);
    ControlPaint::drawSymbol(painter, label.accessory->c_str(), geometry.accessory, glyph);
  }
}

}  // namespace

CommandLabelGeometry commandLabelGeometry(const CommandLabel& label, double titleWidth) {
  CommandLabelGeometry geometry;
  const double middle = commandHeight / 2;
  double x = 5;
  geometry.tile = QRectF(x, middle - commandTile / 2, commandTile, commandTile);
  x += commandTile;
  if (label.showsTitle) {
    x += commandSpacing;
    geometry.title = QRectF(x, 0, titleWidth, commandHeight);
    x += titleWidth;
  }
  if (label.accessory) {
    // The glyph sits closer to what precedes it than the stack's spacing.
    x += commandSpacing + (label.showsTitle ? -1 : -3);
    geometry.accessory = QRectF(x, middle - commandAccessorySide / 2, commandAccessorySide, commandAccessorySide);
    x += commandAccessorySide;
  }
  x += label.showsTitle || label.accessory ? 11 : 5;
  geometry.size = QSizeF(x, commandHeight);
  return geometry;
}

CommandButton::CommandButton(CommandLabel label, bool prominent, QWidget* parent)
    : InteractiveButton(parent), label_(std::move(label)), prominent_(prominent), busyAnimation_(new QVariantAnimation()) {
  setAccessibleName(label_.title);
  setToolTip(label_.showsTitle ? QString() : label_.title);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  busyAnimation_->setStartValue(0.0);
  busyAnimation_->setEndValue(1.0);
  busyAnimation_->setDuration(1000);
  busyAnimation_->setLoopCount(-1);
  QObject::connect(busyAnimation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  followBusy();
}

CommandButton::~CommandButton() {
  busyAnimation_->disconnect();
  busyAnimation_->stop();
  delete busyAnimation_;
}

void CommandButton::setBusy(bool busy) {
  label_.busy = busy;
  followBusy();
}

void CommandButton::followBusy() {
  runningEffect_ = !label_.busy ? BusyEffect::none : ControlEnvironment::reduceMotion(this) ? BusyEffect::pulse : BusyEffect::rotate;
  if (runningEffect_ == BusyEffect::none) {
    busyAnimation_->stop();
  } else if (busyAnimation_->state() != QAbstractAnimation::Running) {
    busyAnimation_->start();
  }
  update();
}

BusyEffect CommandButton::busyEffect() const { return runningEffect_; }

CommandLabelGeometry CommandButton::geometry() const {
  return commandLabelGeometry(label_, commandTitleWidth(this, label_, labelProminent()));
}

QSize CommandButton::sizeHint() const {
  const QSizeF size = geometry().size;
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void CommandButton::changeEvent(QEvent* event) {
  InteractiveButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) updateGeometry();  // the title's weight follows the plate
}

void CommandButton::paintButton(QPainter& painter) {
  paintCommandSurface(painter, this, rect(), prominent_, pressedLook(), lit());
  paintLabel(painter);
}

void CommandButton::paintLabel(QPainter& painter) {
  const double busyValue = busyAnimation_->currentValue().toDouble();
  paintCommandLabelParts(painter, this, label_, geometry(), labelProminent(), busyValue, runningEffect_);
}

CommandMenuButton::CommandMenuButton(CommandLabel label, QMenu* items, QWidget* parent)
    : CommandButton(std::move(label), false, parent), items_(items) {
  items_->setParent(this, items_->windowFlags());
  connect(this, &QAbstractButton::clicked, this, [this] { items_->popup(mapToGlobal(QPoint(0, height()))); });
}

CommandHalf::CommandHalf(Edge edge, std::optional<CommandLabel> label, QWidget* parent)
    : InteractiveButton(parent), edge_(edge), label_(std::move(label)) {
  setUsesPressScale(false);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (label_) setAccessibleName(label_->title);
}

QColor CommandHalf::stateFill() const {
  if (pressedLook()) return ControlEnvironment::pressFill(this);
  if (lit()) return ControlEnvironment::hoverFill(this);
  return Qt::transparent;
}

QSize CommandHalf::sizeHint() const {
  if (!label_) return {24, static_cast<int>(commandHeight)};
  const QSizeF size = commandLabelGeometry(*label_, commandTitleWidth(this, *label_, false)).size;
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void CommandHalf::paintButton(QPainter& painter) {
  // Rounded only on the outer side, so both halves' highlights follow the shared plate.
  const QColor fill = stateFill();
  if (fill.alpha() > 0) {
    QPainterPath shape;
    shape.addRoundedRect(rect(), commandRadius, commandRadius);
    const QRectF inner = edge_ == Edge::leading ? QRectF(width() / 2.0, 0, width() / 2.0, height()) : QRectF(0, 0, width() / 2.0, height());
    QPainterPath square;
    square.addRect(inner);
    painter.fillPath(shape.united(square), fill);
  }
  if (label_) {
    paintCommandLabelParts(painter, this, *label_, commandLabelGeometry(*label_, commandTitleWidth(this, *label_, false)), false, 0,
                           BusyEffect::none);
  } else {
    const QRectF glyph(width() / 2.0 - commandAccessorySide / 2, height() / 2.0 - commandAccessorySide / 2, commandAccessorySide,
                       commandAccessorySide);
    ControlPaint::drawGlyph(painter, ControlPaint::Glyph::chevronDown, glyph,
                            ControlEnvironment::foreground(this, ControlEnvironment::Level::secondary), 1.6);
  }
}

CommandSplitButton::CommandSplitButton(CommandLabel label, std::function<void()> primary, const QString& menuLabel, QMenu* items,
                                       QWidget* parent)
    : QWidget(parent), items_(items) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  primaryHalf_ = new CommandHalf(CommandHalf::Edge::leading, std::move(label), this);
  menuHalf_ = new CommandHalf(CommandHalf::Edge::trailing, std::nullopt, this);
  menuHalf_->setAccessibleName(menuLabel);
  auto* divider = new QWidget(this);
  divider->setFixedSize(1, 16);
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, Theme::controlBorder());
  divider->setPalette(dividerPalette);
  row->addWidget(primaryHalf_);
  row->addWidget(divider, 0, Qt::AlignVCenter);
  row->addWidget(menuHalf_);
  items_->setParent(this, items_->windowFlags());
  connect(primaryHalf_, &QAbstractButton::clicked, this, [primary = std::move(primary)] {
    if (primary) primary();
  });
  connect(menuHalf_, &QAbstractButton::clicked, this, [this] { items_->popup(menuHalf_->mapToGlobal(QPoint(0, menuHalf_->height()))); });
}

void CommandSplitButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintCommandSurface(painter, this, rect(), false, false, false);
}

CommandBarSeparator::CommandBarSeparator(QWidget* parent) : QWidget(parent) {
  setFixedSize(3, 20);
  setAccessibleName({});
}

void CommandBarSeparator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRectF(1, 0, 1, height()), opacityOf(palette().color(QPalette::WindowText), 0.12));
}

}  // namespace tw
