#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/SkeletonSheen.hpp"

namespace tw {

double SkeletonCanvas::sheenPhase(double seconds) { return skeletonSheenPhase(seconds); }

SkeletonCanvas::SkeletonCanvas(const QString& label, Layout layout, bool sheen, QWidget* parent)
    : QWidget(parent), layout_(std::move(layout)), sheen_(sheen) {
  setObjectName(QStringLiteral("skeleton"));
  setAccessibleName(label);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

SkeletonCanvas::~SkeletonCanvas() { SkeletonSheenClock::shared().remove(this); }

QSize SkeletonCanvas::sizeHint() const {
  const double width = std::max(160, this->width());
  return {static_cast<int>(width), static_cast<int>(std::ceil(SkeletonShapes::height(layout_(width))))};
}

int SkeletonCanvas::heightForWidth(int width) const {
  return static_cast<int>(std::ceil(SkeletonShapes::height(layout_(width))));
}

bool SkeletonCanvas::sheenRunning() const { return SkeletonSheenClock::shared().contains(this); }

void SkeletonCanvas::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  sinceShown_.start();
  shown_ = false;
  armed_ = false;
  QTimer::singleShot(appearDelayMs, this, [this] {
    shown_ = true;
    armed_ = sheen_ && !ControlEnvironment::systemReduceMotion();
    if (armed_) SkeletonSheenClock::shared().add(this, [this] { update(); });
    update();
  });
  QTimer::singleShot(sheenLifetimeMs, this, [this] {
    armed_ = false;
    SkeletonSheenClock::shared().remove(this);
    update();
  });
}

void SkeletonCanvas::hideEvent(QHideEvent* event) {
  SkeletonSheenClock::shared().remove(this);
  QWidget::hideEvent(event);
}

void SkeletonCanvas::paintEvent(QPaintEvent*) {
  if (!shown_) return;
  QPainter painter(this);
  paintSkeletonPieces(painter, layout_(width()), *this, armed_);
}

SkeletonSwap::SkeletonSwap(QWidget* skeleton, QWidget* content, QWidget* parent)
    : QWidget(parent), stack_(new QStackedWidget(this)), skeleton_(skeleton), content_(content) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);
  stack_->addWidget(skeleton_);
  stack_->addWidget(content_);
  stack_->setCurrentWidget(skeleton_);
}

void SkeletonSwap::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (loading_ && !skeletonSince_.isValid()) skeletonSince_.start();
}

void SkeletonSwap::setLoading(bool loading) {
  if (loading == loading_) return;
  loading_ = loading;
  if (loading) {
    stack_->setCurrentWidget(skeleton_);
    if (isVisible()) skeletonSince_.start();
    return;
  }
  stack_->setCurrentWidget(content_);
  // Only a skeleton that was on screen for more than 60 ms makes the content fade in.
  lastRevealFaded_ = skeletonSince_.isValid() && skeletonSince_.elapsed() > SkeletonCanvas::appearDelayMs;
  skeletonSince_.invalidate();
  if (!lastRevealFaded_) return;
  auto* effect = new QGraphicsOpacityEffect(content_);
  content_->setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", effect);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setDuration(250);
  connect(fade, &QAbstractAnimation::finished, content_, [content = content_] { content->setGraphicsEffect(nullptr); });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace tw
