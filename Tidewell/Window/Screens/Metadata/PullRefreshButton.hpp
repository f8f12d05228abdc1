#pragma once
// The "Refresh" button of the pull options: held back with a once-a-second countdown until the
// store allows the next read of the options.
#include <QPushButton>

#include <functional>
#include <optional>
#include <string>

#include "TWCore/ISODate.hpp"

class QTimer;

namespace tw {

class PullRefreshButton final : public QPushButton {
 public:
  PullRefreshButton(std::string storeLabel, std::function<void()> action,
                    std::function<Instant()> now = [] { return std::chrono::system_clock::now(); },
                    QWidget* parent = nullptr);

  void setState(std::optional<Instant> availableAt, bool refreshing);
  // Whole seconds until `availableAt`, rounded up; 0 when absent or past.
  static long long secondsLeft(const std::optional<Instant>& availableAt, Instant now);
  // Redraws from the clock; the timer calls it once a second.
  void tick();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::string storeLabel_;
  std::function<Instant()> now_;
  std::optional<Instant> availableAt_;
  bool refreshing_ = false;
  QTimer* timer_;
};

}  // namespace tw
