#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"

#include <QApplication>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <atomic>

namespace tw::ControlEnvironment {

namespace {

constexpr const char* controlSizeProperty = "twControlSize";
constexpr const char* labelsHiddenProperty = "twLabelsHidden";
constexpr const char* fillsWidthProperty = "twSegmentedFillsWidth";
constexpr const char* reduceMotionProperty = "twReduceMotion";

std::atomic<bool> systemReduceMotionFlag{false};

QVariant nearestEnvironmentValue(const QWidget* widget, const char* name) {
  for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
    const QVariant value = current->property(name);
    if (value.isValid()) return value;
  }
  return {};
}

// Controls read the environment when they measure and paint: a change re-measures the subtree.
void setEnvironmentValue(QWidget* widget, const char* name, const QVariant& value) {
  widget->setProperty(name, value);
  widget->updateGeometry();
  widget->update();
  for (QWidget* child : widget->findChildren<QWidget*>()) {
    child->updateGeometry();
    child->update();
  }
}

QColor withOpacity(QColor colour, double opacity) {
  colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
  return colour;
}

// The active group: the controls draw their own disabled looks, the palette must not dim them twice.
QColor textColour(const QWidget* widget) {
  const QPalette palette = widget ? widget->palette() : QApplication::palette();
  return palette.color(QPalette::Active, QPalette::WindowText);
}

}  // namespace

ControlSize controlSize(const QWidget* widget) {
  const QVariant value = nearestEnvironmentValue(widget, controlSizeProperty);
  if (!value.isValid()) return ControlSize::regular;
  const int raw = value.toInt();
  if (raw < static_cast<int>(ControlSize::mini) || raw > static_cast<int>(ControlSize::extraLarge)) return ControlSize::regular;
  return static_cast<ControlSize>(raw);
}

void setControlSize(QWidget* widget, ControlSize size) {
  setEnvironmentValue(widget, controlSizeProperty, static_cast<int>(size));
}

bool labelsHidden(const QWidget* widget) { return nearestEnvironmentValue(widget, labelsHiddenProperty).toBool(); }
void setLabelsHidden(QWidget* widget, bool hidden) { setEnvironmentValue(widget, labelsHiddenProperty, hidden); }

bool segmentedFillsWidth(const QWidget* widget) { return nearestEnvironmentValue(widget, fillsWidthProperty).toBool(); }
void setSegmentedFillsWidth(QWidget* widget, bool fills) { setEnvironmentValue(widget, fillsWidthProperty, fills); }

bool reduceMotion(const QWidget* widget) {
  const QVariant value = nearestEnvironmentValue(widget, reduceMotionProperty);
  return value.isValid() ? value.toBool() : systemReduceMotion();
}
void setReduceMotion(QWidget* widget, bool reduce) { setEnvironmentValue(widget, reduceMotionProperty, reduce); }

bool systemReduceMotion() { return systemReduceMotionFlag.load(); }
void setSystemReduceMotion(bool reduce) { systemReduceMotionFlag.store(reduce); }

QColor tint(const QWidget* widget) {
  const QPalette palette = widget ? widget->palette() : QApplication::palette();
  return palette.color(QPalette::Active, QPalette::Highlight);
}

QColor foreground(const QWidget* widget, Level level) {
  const QColor text = textColour(widget);
  switch (level) {
    case Level::primary: return withOpacity(text, 0.85);
    case Level::secondary: return withOpacity(text, 0.5);
    case Level::tertiary: return withOpacity(text, 0.26);
  }
  return text;
}

QColor hoverFill(const QWidget* widget) { return withOpacity(textColour(widget), Motion::hoverFillOpacity); }
QColor pressFill(const QWidget* widget) { return withOpacity(textColour(widget), Motion::pressFillOpacity); }

}  // namespace tw::ControlEnvironment
