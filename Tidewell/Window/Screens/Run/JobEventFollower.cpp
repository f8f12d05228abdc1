#include "Tidewell/Window/Screens/Run/JobEventFollower.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include "TWExecution/JobManager.hpp"

namespace tw {

// What the reader thread reaches the callbacks through; emptied on the GUI thread when the
// follower goes, so a hand-over queued before then finds nothing.
struct JobEventFollower::Inbox {
  bool open = true;
  OnEvent onEvent;
  OnEnd onEnd;
};

namespace {

// At most this many events ride one queued call; each is still handled on its own.
constexpr std::size_t eventsPerHop = 256;

void onGuiThread(std::function<void()> call) {
  auto* application = QCoreApplication::instance();
  if (!application) return;
  QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
}

}  // namespace

JobEventFollower::JobEventFollower(std::shared_ptr<JobManager> jobs, std::string jobID, OnEvent onEvent, OnEnd onEnd)
    : jobID_(std::move(jobID)), inbox_(std::make_shared<Inbox>(Inbox{true, std::move(onEvent), std::move(onEnd)})) {
  reader_ = std::jthread([this, jobs = std::move(jobs)](std::stop_token stop) mutable { follow(stop, std::move(jobs)); });
}

JobEventFollower::~JobEventFollower() {
  inbox_->open = false;
  inbox_->onEvent = nullptr;
  inbox_->onEnd = nullptr;
  reader_.request_stop();
  if (reader_.joinable()) reader_.join();
}

// The reader thread: touches nothing of the follower but the constant job id and the inbox pointer.
void JobEventFollower::follow(std::stop_token stop, std::shared_ptr<JobManager> jobs) {
  auto subscription = jobs->subscribe(jobID_, 0);
  jobs.reset();
  if (!subscription) {
    onGuiThread([inbox = inbox_] {
      if (inbox->open && inbox->onEnd) inbox->onEnd(false);
    });
    return;
  }
  while (!stop.stop_requested()) {
    auto first = subscription->receive(stop);
    if (!first) break;
    std::vector<JobEvent> events;
    events.push_back(std::move(first->event));
    while (events.size() < eventsPerHop) {
      auto next = subscription->tryReceive();
      if (!next) break;
      events.push_back(std::move(next->event));
    }
    onGuiThread([inbox = inbox_, events = std::move(events)] {
      for (const auto& event : events) {
        // A handler may end the following (a new run attached): the rest is dropped.
        if (!inbox->open || !inbox->onEvent) return;
        auto handler = inbox->onEvent;
        handler(event);
      }
    });
  }
  if (stop.stop_requested()) return;
  onGuiThread([inbox = inbox_] {
    if (inbox->open && inbox->onEnd) {
      auto handler = inbox->onEnd;
      handler(true);
    }
  });
}

}  // namespace tw
