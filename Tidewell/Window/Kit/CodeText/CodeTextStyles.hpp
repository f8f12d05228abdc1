#pragma once
// The faces and colours of code text, each made once (safe under concurrent first use from
// workers) and read-only afterwards.
#include <QColor>
#include <QFont>

#include <optional>

#include "Tidewell/Window/Kit/CodeText/DiffLine.hpp"

namespace tw::CodeTextStyles {

const QFont& codeFont();
const QFont& codeBoldFont();
const QFont& rulerFont();

// How one kind of diff line looks. An absent foreground is the view's own text colour, which
// follows the light and dark appearance.
struct DiffLineStyle {
  QFont font;
  std::optional<QColor> foreground;
  std::optional<QColor> background;
};
const DiffLineStyle& diffLineStyle(DiffLineKind kind);

// The fill behind find hits, and behind a revealed range while it flashes.
QColor findHighlightColour();
QColor revealFlashColour();

}  // namespace tw::CodeTextStyles
