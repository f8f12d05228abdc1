#include "Tidewell/Container/DebouncedTask.hpp"

#include "TWExecution/BootClockSleep.hpp"
#include "Tidewell/Container/MainQueue.hpp"

namespace tw {

DebouncedTask::Sleep DebouncedTask::suspendCountingSleep() {
  return [](double seconds, std::stop_token stop) {
    sleepCountingSuspend(seconds, stop);
    return !stop.stop_requested();
  };
}

DebouncedTask::DebouncedTask(std::shared_ptr<MainQueue> main, Sleep sleep)
    : main_(std::move(main)),
      sleep_(sleep ? std::move(sleep) : suspendCountingSleep()),
      generation_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

DebouncedTask::~DebouncedTask() { cancel(); }

void DebouncedTask::schedule(double seconds, std::function<void()> work) {
  const std::uint64_t mine = ++*generation_;
  // Replacing the thread asks the older wait to stop and joins it: it ends without effect.
  waiter_ = std::jthread([seconds, mine, work = std::move(work), sleep = sleep_, main = main_,
                          generation = generation_](std::stop_token stop) mutable {
    if (!sleep(seconds, stop) || generation->load() != mine) return;
    main->post([mine, generation, work = std::move(work)] {
      // A request that came after the post has taken over.
      if (generation->load() == mine) work();
    });
  });
}

void DebouncedTask::cancel() {
  ++*generation_;
  if (waiter_.joinable()) {
    waiter_.request_stop();
    if (waiter_.get_id() != std::this_thread::get_id()) waiter_.join();
  }
}

}  // namespace tw
