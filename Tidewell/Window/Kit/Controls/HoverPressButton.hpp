#pragma once
#include <QColor>

#include <functional>

#include "Tidewell/Window/Kit/Controls/InteractiveButton.hpp"

namespace tw {

// The plain hover-and-press button: a rounded highlight under an unchanged label, an optional
// tinted border while highlighted, and the press shrink. Disabled it shows nothing of these.
class HoverPressButton : public InteractiveButton {
 public:
  using LabelPainter = std::function<void(QPainter& painter, const QRectF& area)>;

  HoverPressButton(double cornerRadius, bool liftsBorder, QWidget* parent = nullptr);

  // The label is drawn by the caller over the whole button, which takes `labelSize`.
  void setLabelPainter(LabelPainter painter, QSize labelSize);

  bool highlighted() const { return isEnabled() && (hovering() || isDown()); }
  // The highlight layer in effect: press fill, hover fill, or clear.
  QColor stateFill() const;
  bool showsLiftedBorder() const { return liftsBorder_ && highlighted(); }

  QSize sizeHint() const override { return labelSize_; }
  QSize minimumSizeHint() const override { return labelSize_; }

 protected:
  void paintButton(QPainter& painter) override;

 private:
  double cornerRadius_;
  bool liftsBorder_;
  LabelPainter labelPainter_;
  QSize labelSize_{16, 16};
};

}  // namespace tw
