#pragma once
// The "Pulling" pill beside a pull control: how many pulls of the app are queued or running,
// with a dot that blinks while it is on screen. Absent below one.
#include <QWidget>

#include <cstdint>

class QTimer;

namespace tw {

class PullPillView final : public QWidget {
 public:
  explicit PullPillView(QWidget* parent = nullptr);

  void setTotal(std::int64_t total);
  std::int64_t total() const { return total_; }
  QString text() const;
  static QString textFor(std::int64_t total);
  // The dot is opaque on even ticks of 0.55 s counted from 2001-01-01 UTC, faint on odd ones.
  static bool dotLitAt(double secondsSince2001);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::int64_t total_ = 0;
  QTimer* blink_;
};

}  // namespace tw
