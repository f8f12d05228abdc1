#include "Tidewell/Window/Kit/SkeletonSheen.hpp"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"

namespace tw {

namespace {

bool skeletonOnDarkBackground(const QWidget& widget) { return widget.palette().color(QPalette::Window).lightness() < 128; }

}  // namespace

double skeletonSheenPhase(double seconds) { return std::fmod(seconds, 1.9) / 1.9 * 2600 - 340; }

void paintSkeletonPieces(QPainter& painter, const SkeletonShapes::Pieces& pieces, const QWidget& surface, bool sheen) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = surface.palette().color(QPalette::WindowText);
  fill.setAlphaF(skeletonOnDarkBackground(surface) ? 0.12f : 0.085f);
  const double baseOpacity = painter.opacity();
  const auto drawPieces = [&](const QBrush& brush) {
    for (const SkeletonShapes::Piece& piece : pieces) {
      painter.setOpacity(baseOpacity * piece.opacity);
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
  if (sheen && !ControlEnvironment::systemReduceMotion()) {
    // The band's place comes from the clock and the window position alone, so all sheens line up.
    const double seconds = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const double local = skeletonSheenPhase(seconds) - surface.mapTo(surface.window(), QPoint(0, 0)).x();
    QColor highlight(255, 255, 255);
    highlight.setAlphaF(skeletonOnDarkBackground(surface) ? 0.075f : 0.55f);
    QColor clear = highlight;
    clear.setAlphaF(0);
    QLinearGradient band(QPointF(local, surface.height() * 0.35), QPointF(local + 340, surface.height() * 0.65));
    band.setColorAt(0, clear);
    band.setColorAt(0.5, highlight);
    band.setColorAt(1, clear);
    drawPieces(band);
  }
  painter.restore();
}

// ---- Clock ----

SkeletonSheenClock& SkeletonSheenClock::shared() {
  static SkeletonSheenClock clock;
  return clock;
}

void SkeletonSheenClock::add(const void* key, std::function<void()> tick) {
  remove(key);
  ticks_.emplace_back(key, std::move(tick));
  if (!timer_) {
    timer_ = new QTimer();
    timer_->setInterval(16);
    QObject::connect(timer_, &QTimer::timeout, [this] {
      // A tick may remove its own entry: go over a copy.
      const auto ticks = ticks_;
      for (const auto& [key, tick] : ticks) tick();
    });
  }
  if (!timer_->isActive()) timer_->start();
}

void SkeletonSheenClock::remove(const void* key) {
  std::erase_if(ticks_, [key](const auto& entry) { return entry.first == key; });
  if (ticks_.empty() && timer_) timer_->stop();
}

bool SkeletonSheenClock::contains(const void* key) const {
  return std::any_of(ticks_.begin(), ticks_.end(), [key](const auto& entry) { return entry.first == key; });
}

// ---- Placeholder rows of a list ----

SkeletonRowsSheen::SkeletonRowsSheen(QWidget* surface, std::function<QRegion()> region)
    : QObject(surface), surface_(surface), region_(std::move(region)), lifetime_(new QTimer(this)) {
  lifetime_->setSingleShot(true);
  lifetime_->setInterval(lifetimeMs);
  connect(lifetime_, &QTimer::timeout, this, [this] { stop(); });
}

SkeletonRowsSheen::~SkeletonRowsSheen() { SkeletonSheenClock::shared().remove(this); }

void SkeletonRowsSheen::setRowsShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (!shown || ControlEnvironment::systemReduceMotion()) {
    stop();
    return;
  }
  lifetime_->start();
  SkeletonSheenClock::shared().add(this, [this] {
    const QRegion dirty = region_();
    if (!dirty.isEmpty()) surface_->update(dirty);
  });
}

bool SkeletonRowsSheen::running() const { return SkeletonSheenClock::shared().contains(this); }

void SkeletonRowsSheen::stop() {
  lifetime_->stop();
  SkeletonSheenClock::shared().remove(this);
  // One more draw without the band.
  const QRegion dirty = region_();
  if (!dirty.isEmpty()) surface_->update(dirty);
}

}  // namespace tw
