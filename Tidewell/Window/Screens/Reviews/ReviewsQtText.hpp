#pragma once
// Small conversions the review sheets share (their files are compiled together).
#include <QColor>
#include <QString>

#include <string>

#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw::reviews_ui {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline QString colourCss(const QColor& colour) { return QStringLiteral("color: %1;").arg(Theme::cssColor(colour)); }

}  // namespace tw::reviews_ui
