#pragma once
// The tiles' shared looks: their tone colours, fonts and the small labelled pieces every tile and
// sheet builds from.
#include <QColor>
#include <QFont>
#include <QString>

#include <string>

#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"

class QLabel;
class QWidget;

namespace tw::TileLook {

QColor color(TileTone tone);
QColor purple();
QColor indigo();
QColor teal();
// 24 pt semibold rounded, for the tiles' big counts.
QFont countFont();
QFont callout();
QFont caption();
QFont caption2();
QFont title3();
inline QString qs(const std::string& text) { return QString::fromStdString(text); }
// A plain-text label in the font and tone.
QLabel* label(const std::string& text, const QFont& font, TileTone tone, QWidget* parent);
void setTone(QLabel* label, TileTone tone);
// A label cut to one line with an ellipsis, the full text as its tooltip.
QLabel* elidedLabel(const std::string& text, const QFont& font, TileTone tone, QWidget* parent);

}  // namespace tw::TileLook
