#pragma once
#include <signal.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tw {

// The application's will-terminate notification. Headless, the process ends on SIGTERM, SIGINT
// or SIGHUP: one thread waits for them (they are blocked in every thread from the start) and
// posts the notification once, on that thread; later signals change nothing.
class TerminationCenter {
 public:
  using Observer = std::function<void()>;

  TerminationCenter() = default;
  ~TerminationCenter();
  TerminationCenter(const TerminationCenter&) = delete;
  TerminationCenter& operator=(const TerminationCenter&) = delete;

  // SIGTERM, SIGINT and SIGHUP.
  static sigset_t stopSignals();
  // Blocks the stop signals in the calling thread; threads started afterwards inherit it.
  static void blockStopSignals();

  // Observers run in registration order on the posting thread; they are never removed.
  void addObserver(Observer observer);
  // Posts the notification unless it was posted before; returns whether this call posted it.
  bool postWillTerminate();
  bool hasPosted() const;

  // Starts the thread that waits for a stop signal, posts the notification, then calls
  // `afterPosting` (the entry stops its main queue there).
  void listenForSignals(std::function<void(int signal)> afterPosting);

 private:
  mutable std::mutex mutex_;
  std::vector<Observer> observers_;
  bool posted_ = false;
  std::thread listener_;
};

}  // namespace tw
