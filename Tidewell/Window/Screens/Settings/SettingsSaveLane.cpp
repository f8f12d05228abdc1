#include "Tidewell/Window/Screens/Settings/SettingsSaveLane.hpp"

#include <QCoreApplication>

#include <exception>

#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw {

SettingsSaveLane& SettingsSaveLane::shared() {
  static SettingsSaveLane lane;
  return lane;
}

void SettingsSaveLane::run(QObject* owner, std::function<bool()> save, std::function<void(bool)> done) {
  QPointer<QObject> guard(owner);
  auto step = [guard, save = std::move(save), done = std::move(done)] {
    const bool stored = save();
    if (!done) return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, done, stored] {
      if (guard) done(stored);
    });
  };
  {
    std::lock_guard lock(queue_->mutex);
    queue_->pending.push_back(std::move(step));
    if (queue_->draining) return;
    queue_->draining = true;
  }
  // One drain at a time keeps the order; it ends when the queue is empty.
  OffGuiRunner::shared().post([queue = queue_](std::stop_token) {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard lock(queue->mutex);
        if (queue->pending.empty()) {
          queue->draining = false;
          return;
        }
        next = std::move(queue->pending.front());
        queue->pending.pop_front();
      }
      // A save that cannot finish (the main queue stopped at quit) must not stop the ones after it.
      try {
        next();
      } catch (const std::exception&) {
      }
    }
  });
}

}  // namespace tw
