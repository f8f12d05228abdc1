#pragma once
#include <QFont>

namespace tw::Theme {

// The face for code, paths, logs and numbers that keep their width: the platform's fixed font
// when Qt measures it as fixed-pitch, else the first face of fontconfig's "monospace" list that
// has a fixed pitch. Made once; the caller sets the size and weight on its copy.
QFont fixedPitchFont();

}  // namespace tw::Theme
