#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

namespace tw {

// The application's main thread as a serial queue: the service container's state belongs to the
// thread that runs the queue, and other threads hand it work. Headless, the process's main thread
// runs it; tests start it on a thread of their own.
class MainQueue {
 public:
  // Thrown to a caller waiting for work the stopped queue will never run.
  struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("the main queue has stopped") {}
  };

  MainQueue() = default;
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Queues the task; it is dropped when the queue has stopped.
  void post(std::function<void()> task);
  // True on the thread that runs the queue.
  bool isCurrent() const;

  // Runs `work` on the queue's thread and returns its result or rethrows its error; runs it
  // inline when already there. Throws Stopped when the queue stops before running it.
  template <class Work>
  std::invoke_result_t<Work&> sync(Work&& work) {
    using Result = std::invoke_result_t<Work&>;
    if (isCurrent()) return std::invoke(work);
    // The waiting and hand-over live in one non-template function; every call site only adds a
    // small closure that parks its result on the caller's stack.
    if constexpr (std::is_void_v<Result>) {
      runAndWait([&work] { std::invoke(work); });
    } else if constexpr (std::is_reference_v<Result>) {
      std::remove_reference_t<Result>* result = nullptr;
      runAndWait([&] { result = &std::invoke(work); });
      return static_cast<Result>(*result);
    } else {
      std::optional<Result> result;
      runAndWait([&] { result.emplace(std::invoke(work)); });
      return std::move(*result);
    }
  }

  // Runs queued tasks on the calling thread until stop(); the calling thread becomes the
  // queue's thread. A task's exception is logged and the queue goes on.
  void run();
  // Starts a thread that runs the queue; stopAndJoin (or the destructor) ends it. A queue must
  // not be destroyed on its own thread.
  void startThread();
  // stop(), then waits for the thread startThread made (not from that thread).
  void stopAndJoin();
  // run() returns after the task in hand; tasks still queued are dropped.
  void stop();
  bool isStopped() const;

  // Waits until every task queued before the call has run (not from the queue's own thread).
  void drain();

  // Hands the queue to another event loop (the window's): the calling thread becomes the queue's
  // thread, and `wake` is called from the posting thread after every post so that the loop
  // comes back and calls runPending on the queue's thread.
  void adoptCurrentThread(std::function<void()> wake);
  // Runs the tasks queued at the moment of the call; on the queue's thread only.
  void runPending();

 private:
  bool enqueue(std::function<void()> task);
  // Runs `work` on the queue's thread and waits; rethrows its error, throws Stopped when the
  // queue drops it unrun. `work` stays on the caller's stack: the queue never runs it after the
  // wait has ended.
  void runAndWait(const std::function<void()>& work);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopped_ = false;
  std::atomic<std::thread::id> owner_{};
  std::function<void()> wakeLoop_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace tw
