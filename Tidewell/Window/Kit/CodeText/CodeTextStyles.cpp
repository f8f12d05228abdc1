#include "Tidewell/Window/Kit/CodeText/CodeTextStyles.hpp"

#include <QApplication>

#include <array>

#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw::CodeTextStyles {

namespace {

// The window sizes its faces in pixels; code sits at 11.5 and the ruler's digits at 9.5.
constexpr int codePixelSize = 12;
constexpr int rulerPixelSize = 10;

QFont monospaced(QFont::Weight weight) {
  QFont font = Theme::fixedPitchFont();
  font.setPixelSize(codePixelSize);
  font.setWeight(weight);
  return font;
}

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

// Fixed hues read on both appearances, so workers never touch the application palette; the
// grey of meta lines is the system grey.
std::array<DiffLineStyle, 5> makeDiffLineStyles() {
  const QColor green = Theme::toneColor(Theme::Tone::positive);
  const QColor red = Theme::toneColor(Theme::Tone::critical);
  const QColor blue = Theme::toneColor(Theme::Tone::info);
  std::array<DiffLineStyle, 5> styles;
  styles[static_cast<int>(DiffLineKind::addition)] = {codeFont(), green, withAlpha(green, 0.09)};
  styles[static_cast<int>(DiffLineKind::removal)] = {codeFont(), red, withAlpha(red, 0.09)};
  styles[static_cast<int>(DiffLineKind::hunk)] = {codeBoldFont(), blue, withAlpha(blue, 0.07)};
  styles[static_cast<int>(DiffLineKind::meta)] = {codeFont(), QColor(142, 142, 147), std::nullopt};
  styles[static_cast<int>(DiffLineKind::context)] = {codeFont(), std::nullopt, std::nullopt};
  return styles;
}

}  // namespace

const QFont& codeFont() {
  static const QFont font = monospaced(QFont::Normal);
  return font;
}

const QFont& codeBoldFont() {
  static const QFont font = monospaced(QFont::DemiBold);
  return font;
}

const QFont& rulerFont() {
  static const QFont font = [] {
    QFont digits = QApplication::font();
    digits.setPixelSize(rulerPixelSize);
    return digits;
  }();
  return font;
}

const DiffLineStyle& diffLineStyle(DiffLineKind kind) {
  static const std::array<DiffLineStyle, 5> styles = makeDiffLineStyles();
  return styles[static_cast<int>(kind)];
}

QColor findHighlightColour() { return QColor(255, 214, 10, 102); }
QColor revealFlashColour() { return QColor(255, 214, 10, 230); }

}  // namespace tw::CodeTextStyles
