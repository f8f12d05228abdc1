#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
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

  // A task that starts only if it is not taken back first.
  class Later {
   public:
    // True when the task will never start; false when it has started (or is starting).
    bool takeBack();

   private:
    friend class RequestWorkers;
    enum State { waiting, takenBack, started };
    std::atomic<int> state_{waiting};
    std::function<void()> task_;
  };
  // Starts the task as `run` does once `delay` has passed, unless it is taken back before. One
  // timer thread serves every such task and wakes only for those still waiting when their time
  // comes, so work that is seldom needed costs no wake-up when it is taken back in time.
  std::shared_ptr<Later> runLater(std::chrono::steady_clock::duration delay, std::function<void()> task);

 private:
  struct IdleWorker;
  struct State {
    mutable std::mutex mutex;
    // Each idle thread waits on a wake-up of its own, so handing a task over wakes exactly that
    // thread and it never has to take this mutex again to pick the task up.
    std::vector<IdleWorker*> idle;
    int maxIdle = 0;
    bool stopping = false;
    // Tasks of runLater in the order they were given (one delay for all keeps their times in
    // order too), and whether the timer thread runs.
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::shared_ptr<Later>>> later;
    std::condition_variable laterChanged;
    bool timerRunning = false;
  };
  static void serve(const std::shared_ptr<State>& state);
  static void runOn(const std::shared_ptr<State>& state, std::function<void()> task);
  static void timer(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace tw
