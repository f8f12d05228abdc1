#pragma once
#include <optional>

namespace tw {

// The window's animation vocabulary and its Reduce Motion rule. Qt animations take their
// duration and curve from these; springs run as an out-back curve of the spring's response.
struct Animation {
  enum class Curve { easeOut, spring };
  Curve curve = Curve::easeOut;
  double duration = 0.12;  // seconds; a spring's response
  double damping = 1.0;    // springs only
  bool operator==(const Animation&) const = default;
};

namespace Motion {

inline constexpr Animation quick{Animation::Curve::easeOut, 0.12, 1.0};
inline constexpr Animation snappy{Animation::Curve::spring, 0.22, 0.85};
inline constexpr Animation smooth{Animation::Curve::spring, 0.28, 1.0};
inline constexpr Animation gentle{Animation::Curve::spring, 0.3, 0.85};
inline constexpr Animation hover = quick;

inline constexpr double hoverFillOpacity = 0.06;
inline constexpr double pressFillOpacity = 0.12;

// What an animation of a changing value becomes: itself; under Reduce Motion nothing at all for
// what moves, the quick ease-out for what does not.
std::optional<Animation> effective(const Animation& asked, bool reduceMotion, bool moves);
// The animation of a state change made from an action (`withMotion`): quick under Reduce Motion.
Animation forAction(const Animation& asked, bool reduceMotion);
// The press shrink: about 3 points off the longer side, kept within 0.94 and 0.995.
double pressScale(bool pressed, double width, double height);

}  // namespace Motion

// The metrics of a push button at a control size.
enum class ControlSize { mini, small, regular, large, extraLarge };
struct ButtonMetrics {
  int minimumHeight = 28;
  int horizontalPadding = 12;
  int fontSize = 13;
  int cornerRadius = 7;
  bool operator==(const ButtonMetrics&) const = default;
};
ButtonMetrics buttonMetrics(ControlSize size);

}  // namespace tw
