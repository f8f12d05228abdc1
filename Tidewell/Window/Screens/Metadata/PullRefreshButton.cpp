#include "Tidewell/Window/Screens/Metadata/PullRefreshButton.hpp"

#include <QTimer>

#include <cmath>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

PullRefreshButton::PullRefreshButton(std::string storeLabel, std::function<void()> action,
                                     std::function<Instant()> now, QWidget* parent)
    : QPushButton(symbolIcon("arrow.clockwise"), QString(), parent),
      storeLabel_(std::move(storeLabel)),
      now_(std::move(now)),
      timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("pull-refresh"));
  Theme::styleButton(this, Theme::ButtonKind::secondary);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &PullRefreshButton::tick);
  connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
  tick();
}

long long PullRefreshButton::secondsLeft(const std::optional<Instant>& availableAt, Instant now) {
  if (!availableAt) return 0;
  const double ahead = std::chrono::duration<double>(*availableAt - now).count();
  if (ahead <= 0) return 0;
  return static_cast<long long>(std::ceil(ahead));
}

void PullRefreshButton::setState(std::optional<Instant> availableAt, bool refreshing) {
  availableAt_ = availableAt;
  refreshing_ = refreshing;
  tick();
}

void PullRefreshButton::tick() {
  const long long left = secondsLeft(availableAt_, now_());
  if (left > 0) {
    setText(QString::fromStdString(localizedFormat("Refresh (%llds)", {left})));
    setToolTip(plainToolTip(localizedFormat("Refresh available in %llds", {left})));
    setEnabled(false);
  } else {
    setText(QString::fromStdString(localized("Refresh")));
    std::string tip = localized("Refresh %@ options");
    if (const auto at = tip.find("%@"); at != std::string::npos) tip.replace(at, 2, storeLabel_);
    setToolTip(plainToolTip(tip));
    setEnabled(!refreshing_);
  }
}

void PullRefreshButton::showEvent(QShowEvent* event) {
  QPushButton::showEvent(event);
  timer_->start();
  tick();
}

void PullRefreshButton::hideEvent(QHideEvent* event) {
  QPushButton::hideEvent(event);
  timer_->stop();
}

}  // namespace tw
