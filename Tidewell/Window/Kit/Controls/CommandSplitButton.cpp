#include "Tidewell/Window/Kit/Controls/CommandSplitButton.hpp"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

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
  if (!label_) return {24, static_cast<int>(CommandPaint::height)};
  const QSizeF size = commandLabelGeometry(*label_, CommandPaint::titleWidth(this, *label_, false)).size;
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void CommandHalf::paintButton(QPainter& painter) {
  // Rounded only on the outer side, so both halves' highlights follow the shared plate.
  const QColor fill = stateFill();
  if (fill.alpha() > 0) {
    QPainterPath shape;
    shape.addRoundedRect(rect(), CommandPaint::cornerRadius, CommandPaint::cornerRadius);
    const QRectF inner = edge_ == Edge::leading ? QRectF(width() / 2.0, 0, width() / 2.0, height()) : QRectF(0, 0, width() / 2.0, height());
    QPainterPath square;
    square.addRect(inner);
    painter.fillPath(shape.united(square), fill);
  }
  if (label_) {
    CommandPaint::label(painter, this, *label_, false, 0, BusyEffect::none);
  } else {
    const QRectF glyph(width() / 2.0 - CommandPaint::accessorySide / 2, height() / 2.0 - CommandPaint::accessorySide / 2, CommandPaint::accessorySide,
                       CommandPaint::accessorySide);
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
  CommandPaint::surface(painter, this, rect(), false, false, false);
}

}  // namespace tw
