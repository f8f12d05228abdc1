#pragma once
#include <QWidget>

#include <optional>

#include "Tidewell/Window/Kit/Controls/AnimatedValue.hpp"
#include "Tidewell/Window/Kit/Controls/SelectionBinding.hpp"

namespace tw {

// A horizontal slider over a closed range with an optional step: click or drag anywhere, arrow
// keys while focused, and an adjustable accessibility element.
class TWSlider final : public QWidget {
 public:
  static constexpr double rowHeight = 22;
  static constexpr double thumbDiameter = 18;
  static constexpr double trackHeight = 5;

  TWSlider(Binding<double> value, double lower, double upper, std::optional<double> step = std::nullopt, QWidget* parent = nullptr);

  // Where a value sits in the range, 0...1; 0 for an empty range.
  static double fraction(double value, double lower, double upper);
  // A candidate clamped into the range and, with a positive step, snapped to lower + n × step.
  static double snapped(double candidate, double lower, double upper, std::optional<double> step);

  // Every change goes through here: snapped, and written only when it differs.
  void setValue(double candidate);
  double value() const { return value_.get(); }
  // What an arrow key or an accessibility adjustment moves: the step, else a twentieth of the range.
  double delta() const;
  void increment() { setValue(value() + delta()); }
  void decrement() { setValue(value() - delta()); }

  bool dragging() const { return dragging_; }
  bool hovering() const { return hovering_; }
  double thumbScale() const { return thumbScale_.value(); }
  QRectF thumbRect() const;
  double fillWidth() const;
  QString accessibleValueText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  double usableTravel() const;
  void dragTo(double x);
  void followPointerState();

  Binding<double> value_;
  double lower_;
  double upper_;
  std::optional<double> step_;
  bool dragging_ = false;
  bool hovering_ = false;
  AnimatedValue thumbScale_;
};

}  // namespace tw
