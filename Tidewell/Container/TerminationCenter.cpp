#include "Tidewell/Container/TerminationCenter.hpp"

#include <pthread.h>

#include "TWCore/TWLog.hpp"

namespace tw {

TerminationCenter::~TerminationCenter() {
  // The listener waits for a signal the process may never get; it ends with the process.
  if (listener_.joinable()) listener_.detach();
}

sigset_t TerminationCenter::stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void TerminationCenter::blockStopSignals() {
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void TerminationCenter::addObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  observers_.push_back(std::move(observer));
}

bool TerminationCenter::postWillTerminate() {
  std::vector<Observer> observers;
  {
    std::lock_guard lock(mutex_);
    if (posted_) return false;
    posted_ = true;
    observers = observers_;
  }
  for (auto& observer : observers) observer();
  return true;
}

bool TerminationCenter::hasPosted() const {
  std::lock_guard lock(mutex_);
  return posted_;
}

void TerminationCenter::listenForSignals(std::function<void(int)> afterPosting) {
  listener_ = std::thread([this, afterPosting = std::move(afterPosting)] {
    const sigset_t set = stopSignals();
    int received = 0;
    if (sigwait(&set, &received) != 0) return;
    TWLog::logger("app")->info("stopping on signal {}", received);
    postWillTerminate();
    if (afterPosting) afterPosting(received);
  });
}

}  // namespace tw
