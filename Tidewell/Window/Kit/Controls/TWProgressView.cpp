#include "Tidewell/Window/Kit/Controls/TWProgressView.hpp"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

double progressFillWidth(double barWidth, double fraction, double barHeight) {
  const double done = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  const double least = done > 0 ? barHeight : 0.0;
  return std::max(barWidth * done, least);
}

class ProgressBarTrack final : public QWidget {
 public:
  explicit ProgressBarTrack(TWProgressView* view) : QWidget(view), view_(view) {
    setFixedHeight(static_cast<int>(std::ceil(view->barHeight())));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double height = view_->barHeight();
    ControlPaint::fillRounded(painter, QRectF(0, 0, width(), height), height / 2, Theme::controlFill());
    const double fill = view_->shownFillWidth();
    if (fill > 0) ControlPaint::fillRounded(painter, QRectF(0, 0, fill, height), height / 2, ControlEnvironment::tint(this));
  }

 private:
  TWProgressView* view_;
};

// The platform's circular indicator: a turning arc.
class ProgressSpinner final : public QWidget {
 public:
  explicit ProgressSpinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(16, 16);
    timer_->setInterval(50);
    QObject::connect(timer_, &QTimer::timeout, this, [this] {
      angle_ = (angle_ + 30) % 360;
      update();
    });
  }

 protected:
  void showEvent(QShowEvent*) override { timer_->start(); }
  void hideEvent(QHideEvent*) override { timer_->stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ControlEnvironment::foreground(this, ControlEnvironment::Level::secondary), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(2, 2, 12, 12), -angle_ * 16, 270 * 16);
  }

 private:
  QTimer* timer_;
  int angle_ = 0;
};

TWProgressView::TWProgressView(double barHeight, QWidget* parent) : QWidget(parent), barHeight_(barHeight), shown_(this, 0.0) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  label_ = new PlainLabel(this);
  bar_ = new ProgressBarTrack(this);
  spinner_ = new ProgressSpinner(this);
  currentValue_ = new PlainLabel(this);
  currentValue_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  column->addWidget(label_);
  column->addWidget(bar_);
  column->addWidget(spinner_);
  column->addWidget(currentValue_);
  label_->hide();
  currentValue_->hide();
  setFraction(std::nullopt);
}

void TWProgressView::setFraction(std::optional<double> fraction) {
  fraction_ = fraction;
  bar_->setVisible(showsBar());
  spinner_->setVisible(showsSpinner());
  if (fraction) {
    // A change in place: under Reduce Motion it still eases, quickly.
    shown_.animateTo(std::isfinite(*fraction) ? *fraction : 0.0,
                     Motion::effective(Motion::snappy, ControlEnvironment::reduceMotion(this), false));
  }
  bar_->update();
}

void TWProgressView::setLabel(const QString& label) {
  label_->setText(label);
  label_->setVisible(!label.isEmpty());
}

void TWProgressView::setCurrentValueLabel(const QString& text) {
  currentValue_->setText(text);
  currentValue_->setVisible(!text.isEmpty() && showsBar());
}

bool TWProgressView::showsBar() const { return fraction_.has_value(); }
bool TWProgressView::showsSpinner() const { return !fraction_.has_value(); }

double TWProgressView::shownFillWidth() const { return progressFillWidth(bar_->width(), shown_.value(), barHeight_); }

}  // namespace tw
