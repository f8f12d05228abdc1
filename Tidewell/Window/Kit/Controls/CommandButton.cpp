#include "Tidewell/Window/Kit/Controls/CommandButton.hpp"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"

namespace tw {

CommandButton::CommandButton(CommandLabel label, bool prominent, QWidget* parent)
    : InteractiveButton(parent), label_(std::move(label)), prominent_(prominent), busyAnimation_(new QVariantAnimation()) {
  setAccessibleName(label_.title);
  setToolTip(plainToolTip(label_.showsTitle ? QString() : label_.title));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  busyAnimation_->setStartValue(0.0);
  busyAnimation_->setEndValue(1.0);
  busyAnimation_->setDuration(1000);
  busyAnimation_->setLoopCount(-1);
  QObject::connect(busyAnimation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  followBusy();
}

CommandButton::~CommandButton() {
  busyAnimation_->disconnect();
  busyAnimation_->stop();
  delete busyAnimation_;
}

void CommandButton::setBusy(bool busy) {
  label_.busy = busy;
  followBusy();
}

void CommandButton::followBusy() {
  runningEffect_ = !label_.busy ? BusyEffect::none : ControlEnvironment::reduceMotion(this) ? BusyEffect::pulse : BusyEffect::rotate;
  if (runningEffect_ == BusyEffect::none) {
    busyAnimation_->stop();
  } else if (busyAnimation_->state() != QAbstractAnimation::Running) {
    busyAnimation_->start();
  }
  update();
}

QSize CommandButton::sizeHint() const {
  const QSizeF size = commandLabelGeometry(label_, CommandPaint::titleWidth(this, label_, labelProminent())).size;
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void CommandButton::changeEvent(QEvent* event) {
  InteractiveButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) updateGeometry();  // the title's weight follows the plate
}

void CommandButton::paintButton(QPainter& painter) {
  CommandPaint::surface(painter, this, rect(), prominent_, pressedLook(), lit());
  CommandPaint::label(painter, this, label_, labelProminent(), busyAnimation_->currentValue().toDouble(), runningEffect_);
}

CommandMenuButton::CommandMenuButton(CommandLabel label, QMenu* items, QWidget* parent)
    : CommandButton(std::move(label), false, parent), items_(items) {
  items_->setParent(this, items_->windowFlags());
  connect(this, &QAbstractButton::clicked, this, [this] { items_->popup(mapToGlobal(QPoint(0, height()))); });
}

}  // namespace tw
