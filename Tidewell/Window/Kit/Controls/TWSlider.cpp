#include "Tidewell/Window/Kit/Controls/TWSlider.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

namespace {

// The slider as one adjustable element: its value in the user's locale, increment and decrement.
class SliderAccessible final : public QAccessibleWidget {
 public:
  explicit SliderAccessible(TWSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider), slider_(slider) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return slider_->accessibleValueText();
    return QAccessibleWidget::text(kind);
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
  void doAction(const QString& name) override {
    if (name == increaseAction()) slider_->increment();
    else if (name == decreaseAction()) slider_->decrement();
    // any other direction is ignored
  }

 private:
  TWSlider* slider_;
};

QAccessibleInterface* sliderAccessibleFactory(const QString&, QObject* object) {
  if (auto* slider = dynamic_cast<TWSlider*>(object)) return new SliderAccessible(slider);
  return nullptr;
}

void installSliderAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(sliderAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

TWSlider::TWSlider(Binding<double> value, double lower, double upper, std::optional<double> step, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), lower_(lower), upper_(upper), step_(step), thumbScale_(this, 1.0) {
  installSliderAccessibility();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
}

double TWSlider::fraction(double value, double lower, double upper) {
  if (upper - lower <= 0) return 0;
  return (std::clamp(value, lower, upper) - lower) / (upper - lower);
}

double TWSlider::snapped(double candidate, double lower, double upper, std::optional<double> step) {
  if (upper < lower) return lower;
  double result = std::clamp(candidate, lower, upper);
  if (step && *step > 0) result = std::clamp(lower + std::round((result - lower) / *step) * *step, lower, upper);
  return result;
}

void TWSlider::setValue(double candidate) {
  const double result = snapped(candidate, lower_, upper_, step_);
  if (result == value_.get()) return;
  value_.set(result);
  update();
  QAccessibleValueChangeEvent event(this, result);
  QAccessible::updateAccessibility(&event);
}

double TWSlider::delta() const { return step_ ? *step_ : (upper_ - lower_) / 20.0; }

double TWSlider::usableTravel() const { return std::max(width() - thumbDiameter, 1.0); }

QRectF TWSlider::thumbRect() const {
  const double left = fraction(value(), lower_, upper_) * usableTravel();
  return {left, (rowHeight - thumbDiameter) / 2.0, thumbDiameter, thumbDiameter};
}

double TWSlider::fillWidth() const { return fraction(value(), lower_, upper_) * usableTravel() + thumbDiameter / 2.0; }

QString TWSlider::accessibleValueText() const { return QLocale().toString(value()); }

QSize TWSlider::sizeHint() const { return {160, static_cast<int>(rowHeight)}; }
QSize TWSlider::minimumSizeHint() const { return {static_cast<int>(thumbDiameter) * 2, static_cast<int>(rowHeight)}; }

void TWSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  ControlPaint::drawMaybeGreyed(painter, rect(), !isEnabled(), [&](QPainter& p) {
    const double middle = rowHeight / 2.0;
    const QRectF track(0, middle - trackHeight / 2, width(), trackHeight);
    ControlPaint::fillRounded(p, track, trackHeight / 2, Theme::controlFill());
    ControlPaint::fillRounded(p, QRectF(0, track.top(), fillWidth(), trackHeight), trackHeight / 2, ControlEnvironment::tint(this));
    const QRectF thumb = thumbRect();
    const double scale = thumbScale();
    const QPointF centre = thumb.center();
    const QRectF scaled(centre.x() - thumb.width() * scale / 2, centre.y() - thumb.height() * scale / 2, thumb.width() * scale,
                        thumb.height() * scale);
    ControlPaint::dropShadow(p, scaled, scaled.height() / 2, QColor::fromRgbF(0, 0, 0, dragging_ ? 0.3f : 0.2f), dragging_ ? 3 : 1.5, 1);
    ControlPaint::fillRounded(p, scaled, scaled.height() / 2, Qt::white);
    ControlPaint::strokeRoundedInside(p, scaled, scaled.height() / 2, 0.5, QColor::fromRgbF(0, 0, 0, 0.1f));
  });
}

void TWSlider::dragTo(double x) {
  if (!isEnabled()) return;
  dragging_ = true;
  followPointerState();
  setValue((x - thumbDiameter / 2) / usableTravel() * (upper_ - lower_) + lower_);
}

void TWSlider::mousePressEvent(QMouseEvent* event) { dragTo(event->position().x()); }
void TWSlider::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) dragTo(event->position().x());
}
void TWSlider::mouseReleaseEvent(QMouseEvent*) {
  dragging_ = false;
  followPointerState();
}

void TWSlider::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Left) {
    decrement();
    event->accept();  // handled even at a bound
    return;
  }
  if (event->key() == Qt::Key_Right) {
    increment();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TWSlider::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  followPointerState();
  QWidget::enterEvent(event);
}

void TWSlider::leaveEvent(QEvent* event) {
  hovering_ = false;
  followPointerState();
  QWidget::leaveEvent(event);
}

void TWSlider::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
  QWidget::changeEvent(event);
}

// The thumb grows under the pointer (even when disabled) and more while dragged.
void TWSlider::followPointerState() {
  const double target = dragging_ ? 1.08 : hovering_ ? 1.04 : 1.0;
  const bool draggingChanged = dragging_ != (thumbScale_.target() == 1.08);
  const std::optional<Animation> animation =
      draggingChanged && ControlEnvironment::reduceMotion(this) ? std::nullopt : std::optional(Motion::hover);
  thumbScale_.animateTo(target, animation);
  update();
}

}  // namespace tw
