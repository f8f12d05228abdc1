#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <set>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"

namespace tw {

namespace {

bool darkAppearance(const QWidget* widget) { return widget->palette().color(QPalette::Window).lightness() < 128; }

// One timer redraws every running sheen at most 60 times a second, and stops when none runs.
class SheenClock {
 public:
  static SheenClock& shared() {
    static SheenClock clock;
    return clock;
  }
  void add(SkeletonCanvas* canvas) {
    canvases_.insert(canvas);
    if (!timer_) {
      timer_ = new QTimer();
      timer_->setInterval(16);
      QObject::connect(timer_, &QTimer::timeout, [this] {
        for (SkeletonCanvas* canvas : canvases_) canvas->update();
      });
    }
    if (!timer_->isActive()) timer_->start();
  }
  void remove(SkeletonCanvas* canvas) {
    canvases_.erase(canvas);
    if (canvases_.empty() && timer_) timer_->stop();
  }
  bool contains(const SkeletonCanvas* canvas) const { return canvases_.count(const_cast<SkeletonCanvas*>(canvas)) > 0; }

 private:
  std::set<SkeletonCanvas*> canvases_;
  QTimer* timer_ = nullptr;
};

}  // namespace

double SkeletonCanvas::sheenPhase(double seconds) { return std::fmod(seconds, 1.9) / 1.9 * 2600 - 340; }

SkeletonCanvas::SkeletonCanvas(const QString& label, Layout layout, bool sheen, QWidget* parent)
    : QWidget(parent), layout_(std::move(layout)), sheen_(sheen) {
  setObjectName(QStringLiteral("skeleton"));
  setAccessibleName(label);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

SkeletonCanvas::~SkeletonCanvas() { SheenClock::shared().remove(this); }

QSize SkeletonCanvas::sizeHint() const {
  const double width = std::max(160, this->width());
  return {static_cast<int>(width), static_cast<int>(std::ceil(SkeletonShapes::height(layout_(width))))};
}

int SkeletonCanvas::heightForWidth(int width) const {
  return static_cast<int>(std::ceil(SkeletonShapes::height(layout_(width))));
}

bool SkeletonCanvas::sheenRunning() const { return SheenClock::shared().contains(this); }

void SkeletonCanvas::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  sinceShown_.start();
  shown_ = false;
  armed_ = false;
  QTimer::singleShot(appearDelayMs, this, [this] {
    shown_ = true;
    armed_ = sheen_ && !ControlEnvironment::systemReduceMotion();
    if (armed_) SheenClock::shared().add(this);
    update();
  });
  QTimer::singleShot(sheenLifetimeMs, this, [this] {
    armed_ = false;
    SheenClock::shared().remove(this);
    update();
  });
}

void SkeletonCanvas::hideEvent(QHideEvent* event) {
  SheenClock::shared().remove(this);
  QWidget::hideEvent(event);
}

void SkeletonCanvas::paintEvent(QPaintEvent*) {
  if (!shown_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const SkeletonShapes::Pieces pieces = layout_(width());
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(darkAppearance(this) ? 0.12f : 0.085f);
  const auto drawPieces = [&](const QBrush& brush) {
    for (const SkeletonShapes::Piece& piece : pieces) {
      painter.setOpacity(piece.opacity);
      if (piece.path && piece.stroke) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(brush, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(*piece.path);
      } else if (piece.path) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        painter.drawPath(*piece.path);
      } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        painter.drawRoundedRect(piece.rect, piece.cornerRadius, piece.cornerRadius);
      }
    }
  };
  drawPieces(fill);
  if (!armed_ || ControlEnvironment::systemReduceMotion()) return;
  // The band's place comes from the clock and the window position alone, so all sheens line up.
  const double seconds = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
  const double local = sheenPhase(seconds) - mapTo(window(), QPoint(0, 0)).x();
  QColor highlight(255, 255, 255);
  highlight.setAlphaF(darkAppearance(this) ? 0.075f : 0.55f);
  QColor clear = highlight;
  clear.setAlphaF(0);
  QLinearGradient band(QPointF(local, height() * 0.35), QPointF(local + 340, height() * 0.65));
  band.setColorAt(0, clear);
  band.setColorAt(0.5, highlight);
  band.setColorAt(1, clear);
  drawPieces(band);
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
