#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tw {

// Runs each request of the gateway on a thread of its own, reusing threads that have finished
// their request instead of starting a new one every time: a task never waits for another task,
// and at most `maxIdle` finished threads are kept waiting for the next one.
class RequestWorkers {
 public:
  explicit RequestWorkers(int maxIdle = 32);
  // Idle threads end; running tasks finish on their own.
  ~RequestWorkers();
  RequestWorkers(const RequestWorkers&) = delete;
  RequestWorkers& operator=(const RequestWorkers&) = delete;

  // Starts the task at once, on an idle thread or a new one.
  void run(std::function<void()> task);
  int idleCount() const;

 private:
  struct IdleWorker;
  struct State {
    mutable std::mutex mutex;
    // Each idle thread waits on a wake-up of its own, so handing a task over wakes exactly that
    // thread and it never has to take this mutex again to pick the task up.
    std::vector<IdleWorker*> idle;
    int maxIdle = 0;
    bool stopping = false;
  };
  static void serve(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace tw
