#pragma once
// The age of an inbox tile's sweep snapshot beside its sweep button: "as of 5m ago", or an orange
// "⚠ stale · 1d ago" with a hint to re-run the sweep. It keeps itself current once a minute while
// it is on screen; without a date it shows nothing and takes no room.
#include <QLabel>
#include <QTimer>

#include <optional>
#include <string>

#include "TWCore/ISODate.hpp"

namespace tw {

class SnapshotAgeLabel final : public QLabel {
 public:
  explicit SnapshotAgeLabel(std::string what, QWidget* parent = nullptr);

  void setSnapshot(std::optional<Instant> fetchedAt, bool stale);
  // Draws the text for the current time (the timer's tick).
  void refresh();
  bool ticking() const { return timer_.isActive(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::string what_;
  std::optional<Instant> fetchedAt_;
  bool stale_ = false;
  QTimer timer_;
};

}  // namespace tw
