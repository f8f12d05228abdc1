#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

#include <QPointer>
#include <QTimer>

namespace tw {

MainQueueBridge::MainQueueBridge(std::shared_ptr<MainQueue> queue, QObject* parent)
    : QObject(parent), queue_(std::move(queue)) {
  connect(this, &MainQueueBridge::wakeRequested, this, &MainQueueBridge::drainQueue, Qt::QueuedConnection);
  // Posting threads only emit a queued signal; the tasks run here, on the GUI thread.
  queue_->adoptCurrentThread([guarded = QPointer<MainQueueBridge>(this)] {
    if (guarded) Q_EMIT guarded->wakeRequested();
  });
}

MainQueueBridge::~MainQueueBridge() {
  queue_->adoptCurrentThread(nullptr);
  if (auto services = services_.lock()) services->removeObserver(observerToken_);
}

void MainQueueBridge::observe(const std::shared_ptr<AppServices>& services) {
  services_ = services;
  observerToken_ = services->addObserver([guarded = QPointer<MainQueueBridge>(this)](AppServices::Property property) {
    if (!guarded) return;
    QMetaObject::invokeMethod(
        guarded.data(), [guarded, property] { if (guarded) Q_EMIT guarded->servicesChanged(static_cast<int>(property)); },
        Qt::QueuedConnection);
  });
}

WindowScheduler MainQueueBridge::scheduler() {
  return [guarded = QPointer<MainQueueBridge>(this)](std::chrono::milliseconds delay, std::function<void()> task) {
    if (!guarded) return;
    QTimer::singleShot(delay, guarded.data(), std::move(task));
  };
}

void MainQueueBridge::drainQueue() { queue_->runPending(); }

}  // namespace tw
