#pragma once
// The monospaced face at the size of one of the theme's fonts (which are sized in pixels).
#include <QFont>

#include "Tidewell/Window/Kit/FixedPitchFont.hpp"

namespace tw {

inline QFont fixedPitchLike(const QFont& sized) {
  QFont mono = Theme::fixedPitchFont();
  if (sized.pixelSize() > 0) {
    mono.setPixelSize(sized.pixelSize());
  } else {
    mono.setPointSizeF(sized.pointSizeF());
  }
  return mono;
}

}  // namespace tw
