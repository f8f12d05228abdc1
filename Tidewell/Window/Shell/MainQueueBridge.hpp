#pragma once
#include <QObject>

#include <cstdint>
#include <memory>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/MainQueue.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"

namespace tw {

// The one way the services reach the window: the GUI thread runs the main queue, and the
// container's observer callbacks arrive here as queued signals.
class MainQueueBridge final : public QObject {
  Q_OBJECT

 public:
  MainQueueBridge(std::shared_ptr<MainQueue> queue, QObject* parent = nullptr);
  ~MainQueueBridge() override;

  // Starts carrying the container's observer callbacks as servicesChanged.
  void observe(const std::shared_ptr<AppServices>& services);
  // A scheduler over Qt timers, for the window's models.
  WindowScheduler scheduler();
  const std::shared_ptr<MainQueue>& queue() const { return queue_; }

 Q_SIGNALS:
  void servicesChanged(int property);
  void wakeRequested();

 private:
  void drainQueue();

  std::shared_ptr<MainQueue> queue_;
  std::weak_ptr<AppServices> services_;
  std::uint64_t observerToken_ = 0;
};

}  // namespace tw
