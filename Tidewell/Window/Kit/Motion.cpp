#include "Tidewell/Window/Kit/Motion.hpp"

#include <algorithm>

namespace tw {

namespace Motion {

std::optional<Animation> effective(const Animation& asked, bool reduceMotion, bool moves) {
  if (!reduceMotion) return asked;
  if (moves) return std::nullopt;
  return quick;
}

Animation forAction(const Animation& asked, bool reduceMotion) { return reduceMotion ? quick : asked; }

double pressScale(bool pressed, double width, double height) {
  if (!pressed) return 1.0;
  const double longer = std::max(width, height);
  return std::clamp(1.0 - 3.0 / std::max(1.0, longer), 0.94, 0.995);
}

}  // namespace Motion

ButtonMetrics buttonMetrics(ControlSize size) {
  switch (size) {
    case ControlSize::mini: return {18, 7, 10, 5};
    case ControlSize::small: return {22, 9, 11, 6};
    case ControlSize::regular: return {28, 12, 13, 7};
    case ControlSize::large: return {34, 16, 14, 9};
    case ControlSize::extraLarge: return {40, 20, 15, 10};
  }
  return {};
}

}  // namespace tw
