#pragma once
// One clock for every label that shows an age ("updated 10:42 · 3m ago", "as of", "fetched"):
// a single timer ticks for all of them, so a screen full of labels redraws once, not per label.
#include <QObject>

#include <chrono>
#include <functional>

class QTimer;

namespace tw {

class AgeTicker final : public QObject {
  Q_OBJECT

 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  static constexpr int intervalMs = 30'000;

  // The window's ticker (made on first use on the GUI thread).
  static AgeTicker& shared();

  explicit AgeTicker(Clock clock = {}, QObject* parent = nullptr);
  std::chrono::system_clock::time_point now() const;
  // Ticks at once; tests drive the labels with it.
  void tickNow();

 Q_SIGNALS:
  void ticked();

 private:
  Clock clock_;
  QTimer* timer_;
};

}  // namespace tw
