#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>

namespace tw::Theme {

// The window's named fonts, each made once.
const QFont& screenTitleFont();
const QFont& sectionTitleFont();
const QFont& cardTitleFont();
const QFont& rowTitleFont();
const QFont& codeValueFont();
const QFont& metricFont();
const QFont& metricSmallFont();
const QFont& captionStrongFont();
const QFont& calloutFont();
const QFont& captionFont();

// Text styles beyond the primary one, and the fill of a panel without a tint (primary at 4 %).
QColor secondaryText();
QColor tertiaryText();
QColor panelFill();

// A symbol drawn in one colour at the given side.
QPixmap tintedSymbol(const char* systemImage, const QColor& colour, int side);

}  // namespace tw::Theme
