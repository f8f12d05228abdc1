#pragma once
#include <optional>

#include "Tidewell/Window/Kit/Motion.hpp"

class QVariantAnimation;
class QWidget;

namespace tw {

// One number a control draws from (a knob's position, a fill's opacity, a press scale) that moves
// to its targets with the window's motion tokens and repaints its owner as it goes.
class AnimatedValue {
 public:
  AnimatedValue(QWidget* owner, double initial);
  ~AnimatedValue();
  AnimatedValue(const AnimatedValue&) = delete;
  AnimatedValue& operator=(const AnimatedValue&) = delete;

  double value() const { return value_; }
  double target() const { return target_; }
  // None jumps to the target at once.
  void animateTo(double target, std::optional<Animation> animation);
  // The animation of the last change of target; none when it jumped.
  std::optional<Animation> lastAnimation() const { return lastAnimation_; }
  bool running() const;

  // Off makes every change jump (the offscreen tests draw settled states).
  static void setAnimationsEnabled(bool enabled);
  static bool animationsEnabled();

 private:
  QWidget* owner_;
  QVariantAnimation* animation_;
  double value_;
  double target_;
  std::optional<Animation> lastAnimation_;
};

}  // namespace tw
