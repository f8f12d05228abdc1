#pragma once
// The settings' saves leave the GUI thread here: one at a time, in the order they were asked for,
// on the window's worker pool. Each outcome comes back on the GUI thread while its owner lives.
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tw {

class SettingsSaveLane {
 public:
  static SettingsSaveLane& shared();

  // Runs `save` after every save asked for before it; `done` then runs on the GUI thread with its
  // result, unless `owner` is gone.
  void run(QObject* owner, std::function<bool()> save, std::function<void(bool)> done = {});

 private:
  struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    bool draining = false;
  };
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace tw
