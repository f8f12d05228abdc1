#pragma once
#include <QColor>

#include "Tidewell/Window/Kit/Motion.hpp"

class QWidget;

namespace tw::ControlEnvironment {

// What a subtree tells the controls inside it, as the nearest ancestor (or the widget itself) set it.
ControlSize controlSize(const QWidget* widget);
void setControlSize(QWidget* widget, ControlSize size);
bool labelsHidden(const QWidget* widget);
void setLabelsHidden(QWidget* widget, bool hidden);
bool segmentedFillsWidth(const QWidget* widget);
void setSegmentedFillsWidth(QWidget* widget, bool fills);

// Reduce Motion: a subtree's own setting, else the system's.
bool reduceMotion(const QWidget* widget);
void setReduceMotion(QWidget* widget, bool reduce);
bool systemReduceMotion();
void setSystemReduceMotion(bool reduce);

// The tint in effect (the accent unless a subtree sets its palette's highlight).
QColor tint(const QWidget* widget);

// The hierarchical foreground levels of the text colour.
enum class Level { primary, secondary, tertiary };
QColor foreground(const QWidget* widget, Level level);
// The primary colour at the hover (6 %) and press (12 %) opacities.
QColor hoverFill(const QWidget* widget);
QColor pressFill(const QWidget* widget);

}  // namespace tw::ControlEnvironment
