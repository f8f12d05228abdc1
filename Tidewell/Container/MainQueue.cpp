#include "Tidewell/Container/MainQueue.hpp"

#include "TWCore/TWLog.hpp"

#include <future>
#include <memory>

namespace tw {

MainQueue::~MainQueue() { stopAndJoin(); }

void MainQueue::stopAndJoin() {
  stop();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void MainQueue::runAndWait(const std::function<void()>& work) {
  auto task = std::make_shared<std::packaged_task<void()>>([&work] { work(); });
  std::future<void> done = task->get_future();
  // Only the queue holds the task: dropped unrun, it releases the waiter with broken_promise.
  if (!enqueue([task = std::move(task)] { (*task)(); })) throw Stopped();
  try {
    done.get();
  } catch (const std::future_error&) {
    throw Stopped();  // dropped unrun at stop
  }
}

void MainQueue::post(std::function<void()> task) { enqueue(std::move(task)); }

bool MainQueue::enqueue(std::function<void()> task) {
  std::function<void()> wakeLoop;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    tasks_.push_back(std::move(task));
    wakeLoop = wakeLoop_;
  }
  wake_.notify_one();
  if (wakeLoop) wakeLoop();
  return true;
}

void MainQueue::adoptCurrentThread(std::function<void()> wake) {
  {
    std::lock_guard lock(mutex_);
    wakeLoop_ = std::move(wake);
  }
  owner_.store(std::this_thread::get_id());
}

void MainQueue::runPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    batch.swap(tasks_);
  }
  for (auto& task : batch) {
    if (isStopped()) return;  // the rest is dropped, as run() drops it
    try {
      task();
    } catch (const std::exception& error) {
      TWLog::logger("main-queue")->error("a main-thread task failed: {}", error.what());
    } catch (...) {
      TWLog::logger("main-queue")->error("a main-thread task failed");
    }
  }
}

bool MainQueue::isCurrent() const { return owner_.load() == std::this_thread::get_id(); }

void MainQueue::run() {
  owner_.store(std::this_thread::get_id());
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopped_ || !tasks_.empty(); });
      if (stopped_) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& error) {
      TWLog::logger("main-queue")->error("a main-thread task failed: {}", error.what());
    } catch (...) {
      TWLog::logger("main-queue")->error("a main-thread task failed");
    }
  }
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(tasks_);
    wakeLoop_ = nullptr;
  }
  // Destroying the dropped tasks outside the lock releases their waiters with Stopped.
}

void MainQueue::startThread() {
  thread_ = std::thread([this] { run(); });
  while (owner_.load() == std::thread::id{}) std::this_thread::yield();
}

void MainQueue::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // An adopted queue has no run() to drop what is left; destroying the tasks outside the lock
    // releases their waiters with Stopped.
    if (wakeLoop_) {
      dropped.swap(tasks_);
      wakeLoop_ = nullptr;
    }
  }
  wake_.notify_all();
}

bool MainQueue::isStopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void MainQueue::drain() {
  try {
    sync([] {});
  } catch (const Stopped&) {
  }
}

}  // namespace tw
