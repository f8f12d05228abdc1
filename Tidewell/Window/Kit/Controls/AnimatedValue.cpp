#include "Tidewell/Window/Kit/Controls/AnimatedValue.hpp"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

#include <atomic>

namespace tw {

namespace {

std::atomic<bool> controlAnimationsEnabled{true};

// Springs run as an out-back curve over their response; the less damped, the more overshoot.
QEasingCurve easingOfAnimation(const Animation& animation) {
  if (animation.curve == Animation::Curve::easeOut || animation.damping >= 1.0) return QEasingCurve(QEasingCurve::OutCubic);
  QEasingCurve curve(QEasingCurve::OutBack);
  curve.setOvershoot(static_cast<qreal>((1.0 - animation.damping) * 4.0));
  return curve;
}

int durationOfAnimationMs(const Animation& animation) {
  const double seconds = animation.curve == Animation::Curve::spring ? animation.duration * 1.5 : animation.duration;
  return static_cast<int>(seconds * 1000.0);
}

}  // namespace

AnimatedValue::AnimatedValue(QWidget* owner, double initial)
    : owner_(owner), animation_(new QVariantAnimation()), value_(initial), target_(initial) {
  QObject::connect(animation_, &QVariantAnimation::valueChanged, [this](const QVariant& value) {
    value_ = value.toDouble();
    owner_->update();
  });
}

AnimatedValue::~AnimatedValue() {
  animation_->disconnect();
  animation_->stop();
  delete animation_;
}

void AnimatedValue::animateTo(double target, std::optional<Animation> animation) {
  if (target == target_) return;
  target_ = target;
  lastAnimation_ = animation;
  animation_->stop();
  if (!animation || !controlAnimationsEnabled.load()) {
    value_ = target;
    owner_->update();
    return;
  }
  animation_->setStartValue(value_);
  animation_->setEndValue(target);
  animation_->setDuration(durationOfAnimationMs(*animation));
  animation_->setEasingCurve(easingOfAnimation(*animation));
  animation_->start();
}

bool AnimatedValue::running() const { return animation_->state() == QAbstractAnimation::Running; }

void AnimatedValue::setAnimationsEnabled(bool enabled) { controlAnimationsEnabled.store(enabled); }
bool AnimatedValue::animationsEnabled() { return controlAnimationsEnabled.load(); }

}  // namespace tw
