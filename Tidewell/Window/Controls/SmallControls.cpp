#include "Tidewell/Window/Controls/SmallControls.hpp"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QPainter>

#include <cmath>

#include "Tidewell/Window/Controls/ControlPaint.hpp"

namespace tw {

namespace {

QFont withWeight(QFont font, QFont::Weight weight) {
  font.setWeight(weight);
  return font;
}

QSize ceilSize(const QSizeF& size) {
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QSizeF textSize(const QFont& font, const QString& text) {
  const QFontMetricsF metrics(font);
  return {metrics.horizontalAdvance(text), metrics.height()};
}

}  // namespace

DisclosureChevronPainter::DisclosureChevronPainter(QWidget* owner, bool expanded)
    : owner_(owner), expanded_(expanded), rotation_(owner, expanded ? 90.0 : 0.0) {}

void DisclosureChevronPainter::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  // A turn in place: it keeps its quick ease-out under Reduce Motion.
  rotation_.animateTo(expanded ? 90.0 : 0.0, Motion::effective(Motion::quick, ControlEnvironment::reduceMotion(owner_), false));
}

void DisclosureChevronPainter::paint(QPainter& painter, const QRectF& box, const QColor& colour) const {
  painter.save();
  painter.translate(box.center());
  painter.rotate(rotation_.value());
  painter.translate(-box.center());
  ControlPaint::drawGlyph(painter, ControlPaint::Glyph::chevronRight, box, colour, 1.6);
  painter.restore();
}

DisclosureChevron::DisclosureChevron(bool expanded, QWidget* parent) : QWidget(parent), chevron_(this, expanded) {
  setAccessibleName({});
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DisclosureChevron::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height());
  chevron_.paint(painter, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side),
                 ControlEnvironment::foreground(this, ControlEnvironment::Level::secondary));
}

IconButton::IconButton(const char* systemImage, int iconSide, QWidget* parent)
    : InteractiveButton(parent), systemImage_(systemImage), iconSide_(iconSide) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ControlEnvironment::Level IconButton::foregroundLevel() const {
  if (!isEnabled()) return ControlEnvironment::Level::tertiary;
  return hovering() ? ControlEnvironment::Level::primary : ControlEnvironment::Level::secondary;
}

QColor IconButton::stateFill() const {
  if (pressedLook()) return ControlEnvironment::pressFill(this);
  if (isEnabled() && hovering()) return ControlEnvironment::hoverFill(this);
  return Qt::transparent;
}

void IconButton::paintButton(QPainter& painter) {
  ControlPaint::fillRounded(painter, rect(), 4, stateFill());
  ControlPaint::drawSymbol(painter, systemImage_, QRectF(rect()).adjusted(3, 3, -3, -3),
                           ControlEnvironment::foreground(this, foregroundLevel()));
}

SelectableText::SelectableText(const QString& text, bool selected, const QFont& font, QWidget* parent)
    : QWidget(parent), text_(text), selected_(selected), font_(font) {
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SelectableText::setSelected(bool selected) {
  selected_ = selected;
  update();
}

QSize SelectableText::sizeHint() const { return ceilSize(textSize(withWeight(font_, QFont::DemiBold), text_)); }

void SelectableText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(withWeight(font_, selected_ ? QFont::DemiBold : QFont::Normal));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

StableTitle::StableTitle(const QString& current, const QStringList& candidates, QWidget* parent)
    : QWidget(parent), current_(current), candidates_(candidates) {
  setAccessibleName(current);
}

StableTitle* StableTitle::localized(const char* current, const std::vector<const char*>& candidates, QWidget* parent) {
  QStringList texts;
  for (const char* key : candidates) texts << QCoreApplication::translate("StableTitle", key);
  return new StableTitle(QCoreApplication::translate("StableTitle", current), texts, parent);
}

void StableTitle::setCurrent(const QString& current) {
  current_ = current;
  setAccessibleName(current);
  update();
}

void StableTitle::setTitleFont(const QFont& font) {
  setFont(font);
  updateGeometry();
}

QSize StableTitle::sizeHint() const {
  QSizeF largest = textSize(font(), current_);
  for (const QString& candidate : candidates_) largest = largest.expandedTo(textSize(font(), candidate));
  return ceilSize(largest);
}

void StableTitle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, current_);
}

CloseButton::CloseButton(std::function<void()> action, const std::optional<QString>& help, QWidget* parent)
    : HoverPressButton(4, false, parent) {
  setObjectName(QStringLiteral("sheet-close"));
  setToolTip(help.value_or(QCoreApplication::translate("CloseButton", "Close (esc)")));
  setAccessibleName(QCoreApplication::translate("CloseButton", "Close"));
  setShortcut(QKeySequence(Qt::Key_Escape));
  setLabelPainter(
      [this](QPainter& painter, const QRectF& area) {
        ControlPaint::drawGlyph(painter, ControlPaint::Glyph::xmark, area.adjusted(6, 6, -6, -6),
                                ControlEnvironment::foreground(this, ControlEnvironment::Level::primary), 1.5);
      },
      QSize(20, 20));
  connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

}  // namespace tw
