#pragma once
#include <QAbstractButton>

#include <optional>

#include "Tidewell/Window/Kit/Controls/AnimatedValue.hpp"

namespace tw {

// A button that tracks the pointer and shrinks while pressed: the shared hover and press
// behaviour of the window's buttons. Subclasses draw in `paintButton`, already scaled.
class InteractiveButton : public QAbstractButton {
 public:
  explicit InteractiveButton(QWidget* parent = nullptr);

  bool hovering() const { return hovering_; }
  // A disabled button is never pressed nor lit.
  bool pressedLook() const { return isEnabled() && isDown(); }
  bool lit() const { return isEnabled() && hovering_ && !pressedLook(); }
  double pressScale() const { return scale_.value(); }
  // The animation of the last change of the press scale (quick press-in, springy release).
  std::optional<Animation> lastPressAnimation() const { return scale_.lastAnimation(); }

 protected:
  virtual void paintButton(QPainter& painter) = 0;
  void setUsesPressScale(bool uses) { usesPressScale_ = uses; }

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void followPressed();

  bool hovering_ = false;
  bool usesPressScale_ = true;
  bool wasPressed_ = false;
  AnimatedValue scale_;
};

}  // namespace tw
