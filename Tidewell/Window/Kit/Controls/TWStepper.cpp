#include "Tidewell/Window/Kit/Controls/TWStepper.hpp"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"
#include "Tidewell/Window/Kit/Controls/HoverPressButton.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

namespace {

// The raised rounded plate the two step buttons share.
class StepperPlate final : public QWidget {
 public:
  explicit StepperPlate(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(0, 0, 0, -1);
    ControlPaint::dropShadow(painter, plate, 7, Theme::controlShadow(), 0.75, 0.75);
    ControlPaint::fillRounded(painter, plate, 7, Theme::controlRaisedFill());
    ControlPaint::strokeRoundedInside(painter, plate, 7, 0.75, Theme::controlBorder());
  }
};

}  // namespace

TWStepper::TWStepper(Binding<int> value, int lower, int upper, int step, QWidget* label, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), lower_(lower), upper_(upper), step_(step) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  if (label) row->addWidget(label);
  auto* plate = new StepperPlate(this);
  auto* pair = new QHBoxLayout(plate);
  pair->setContentsMargins(0, 0, 0, 1);
  pair->setSpacing(0);
  minus_ = makeStepButton("minus", QT_TRANSLATE_NOOP("TWStepper", "Decrease"), false);
  plus_ = makeStepButton("plus", QT_TRANSLATE_NOOP("TWStepper", "Increase"), true);
  auto* divider = new QFrame(plate);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedHeight(14);
  minus_->setParent(plate);
  plus_->setParent(plate);
  pair->addWidget(minus_);
  pair->addWidget(divider, 0, Qt::AlignVCenter);
  pair->addWidget(plus_);
  row->addWidget(plate);
  row->addStretch(1);
  refresh();
}

HoverPressButton* TWStepper::makeStepButton(const char* symbol, const char* accessibleName, bool plus) {
  auto* button = new HoverPressButton(6, false, this);
  button->setAccessibleName(QCoreApplication::translate("TWStepper", accessibleName));
  button->setLabelPainter(
      [this, button, symbol, plus](QPainter& painter, const QRectF& area) {
        const bool canStep = plus ? canIncrement() : canDecrement();
        const auto level = canStep && isEnabled() ? ControlEnvironment::Level::primary : ControlEnvironment::Level::tertiary;
        const QRectF glyph(area.center().x() - 4, area.center().y() - 4, 8, 8);
        ControlPaint::drawSymbol(painter, symbol, glyph, ControlEnvironment::foreground(button, level));
      },
      QSize(26, 22));
  connect(button, &QAbstractButton::clicked, this, [this, plus] { plus ? increment() : decrement(); });
  return button;
}

// Steps in wide arithmetic so that a step near the integer limits still lands on the bound.
void TWStepper::increment() {
  const long long next = std::min<long long>(upper_, static_cast<long long>(value_.get()) + step_);
  value_.set(static_cast<int>(next));
  refresh();
}

void TWStepper::decrement() {
  const long long next = std::max<long long>(lower_, static_cast<long long>(value_.get()) - step_);
  value_.set(static_cast<int>(next));
  refresh();
}

void TWStepper::refresh() {
  minus_->setEnabled(canDecrement());
  plus_->setEnabled(canIncrement());
  minus_->update();
  plus_->update();
}

void TWStepper::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Enabling the stepper from outside must not wake a button that cannot step.
  if (event->type() == QEvent::EnabledChange) refresh();
}

}  // namespace tw
