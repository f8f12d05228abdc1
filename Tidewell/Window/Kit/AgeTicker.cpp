#include "Tidewell/Window/Kit/AgeTicker.hpp"

#include <QTimer>

namespace tw {

AgeTicker& AgeTicker::shared() {
  static AgeTicker* ticker = new AgeTicker();
  return *ticker;
}

AgeTicker::AgeTicker(Clock clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), timer_(new QTimer(this)) {
  timer_->setInterval(intervalMs);
  connect(timer_, &QTimer::timeout, this, &AgeTicker::ticked);
  timer_->start();
}

std::chrono::system_clock::time_point AgeTicker::now() const {
  return clock_ ? clock_() : std::chrono::system_clock::now();
}

void AgeTicker::tickNow() { Q_EMIT ticked(); }

}  // namespace tw
