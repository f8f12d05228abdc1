#pragma once
#include <QAbstractButton>

#include <optional>

#include "Tidewell/Window/Kit/Controls/AnimatedValue.hpp"

namespace tw {

// The box side of a checkbox at a control size; its other measures are fixed multiples of it.
double checkboxSide(ControlSize size);
struct SwitchMetrics {
  double trackWidth = 32;
  double trackHeight = 19;
  double knobDiameter = 15;
  bool operator==(const SwitchMetrics&) const = default;
};
SwitchMetrics switchMetrics(ControlSize size);

// What both toggle looks share: the row is the hit area, a tap flips a toggle that is enabled,
// the pointer lights it, and the on state moves by a spring that Reduce Motion drops.
class ToggleRow : public QAbstractButton {
 public:
  explicit ToggleRow(const QString& label, QWidget* parent = nullptr);
  bool hovering() const { return hovering_; }
  double onLevel() const { return level_.value(); }
  std::optional<Animation> lastToggleAnimation() const { return level_.lastAnimation(); }

 protected:
  virtual Animation toggleSpring() const = 0;
  bool labelShown() const;
  QColor labelColour() const;
  QSizeF labelSize() const;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool hovering_ = false;
  AnimatedValue level_;
};

// The checkbox: a rounded box with a check mark, the label beside it on the box's first line.
class TWCheckbox final : public ToggleRow {
 public:
  explicit TWCheckbox(const QString& label, QWidget* parent = nullptr);
  QRectF boxRect() const;
  QRectF labelRect() const;
  // The off box's border: stronger while the pointer is over an enabled toggle.
  double offBorderOpacity() const { return hovering() && isEnabled() ? 0.40 : 0.24; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  Animation toggleSpring() const override { return {Animation::Curve::spring, 0.22, 0.7}; }
  void paintEvent(QPaintEvent* event) override;

 private:
  struct RowGeometry {
    QRectF box;
    QRectF label;
  };
  RowGeometry rowGeometry() const;
};

// The switch: a capsule track with a sliding knob; `fillsWidth` puts the label at the leading
// edge of the row and the track at the trailing edge.
class TWSwitch final : public ToggleRow {
 public:
  TWSwitch(const QString& label, bool fillsWidth, QWidget* parent = nullptr);
  QRectF trackRect() const;
  QRectF knobRect() const;
  QRectF labelRect() const;
  bool showsHoverLayer() const { return hovering() && isEnabled() && !isChecked(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  Animation toggleSpring() const override { return {Animation::Curve::spring, 0.24, 0.78}; }
  void paintEvent(QPaintEvent* event) override;

 private:
  bool fillsWidth_;
};

}  // namespace tw
