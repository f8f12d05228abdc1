#include "Tidewell/Window/Kit/JobLogModel.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include "TWExecution/JobManager.hpp"

namespace tw {

// What the reader thread and the delayed flushes reach the model through: cleared, on the GUI
// thread, when the model goes, so a call queued before then finds nothing.
struct JobLogModel::Inbox {
  JobLogModel* model = nullptr;
};

namespace {

// At most this many envelopes ride one queued call; each is still handled on its own.
constexpr std::size_t envelopesPerHop = 256;

void onGuiThread(std::function<void()> call) {
  auto* application = QCoreApplication::instance();
  if (!application) return;
  QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
}

}  // namespace

JobLogModel::JobLogModel(std::shared_ptr<JobManager> jobs, std::string jobID, WindowScheduler scheduler)
    : jobID_(std::move(jobID)), scheduler_(std::move(scheduler)), inbox_(std::make_shared<Inbox>(Inbox{this})) {
  reader_ = std::jthread([this, jobs = std::move(jobs)](std::stop_token stop) mutable { follow(stop, std::move(jobs)); });
}

JobLogModel::~JobLogModel() {
  inbox_->model = nullptr;
  reader_.request_stop();
  if (reader_.joinable()) reader_.join();
}

// The reader thread: touches no state of the model but `jobID_` (constant) and the inbox pointer.
void JobLogModel::follow(std::stop_token stop, std::shared_ptr<JobManager> jobs) {
  auto subscription = jobs->subscribe(jobID_, 0);
  jobs.reset();
  if (!subscription) {
    onGuiThread([inbox = inbox_] {
      if (inbox->model) inbox->model->setDone(true);
    });
    return;
  }
  while (!stop.stop_requested()) {
    auto first = subscription->receive(stop);
    if (!first) break;
    std::vector<JobEnvelope> envelopes;
    envelopes.push_back(std::move(*first));
    while (envelopes.size() < envelopesPerHop) {
      auto next = subscription->tryReceive();
      if (!next) break;
      envelopes.push_back(std::move(*next));
    }
    onGuiThread([inbox = inbox_, envelopes = std::move(envelopes)]() mutable {
      if (inbox->model) inbox->model->receive(std::move(envelopes));
    });
  }
  if (stop.stop_requested()) return;  // released: nothing more is handled
  onGuiThread([inbox = inbox_] {
    if (inbox->model) inbox->model->streamEnded();
  });
}

void JobLogModel::receive(std::vector<JobEnvelope> envelopes) {
  const auto inbox = inbox_;
  for (const auto& envelope : envelopes) {
    if (!inbox->model) return;
    handle(envelope.event);
  }
}

void JobLogModel::handle(const JobEvent& event) {
  const std::int64_t id = nextConsoleLineID++;
  if (auto line = ConsoleLine::fromEvent(event, id)) {
    batcher_.pending.push_back(std::move(*line));
    if (!batcher_.scheduled) {
      batcher_.scheduled = true;
      scheduler_(flushDelay, [inbox = inbox_] {
        if (inbox->model) inbox->model->flush();
      });
    }
  }
  if (const auto* error = event.as<JobEvent::Error>()) {
    flush();
    setOutcome(Failed{error->message});
    setDone(true);
  } else if (const auto* done = event.as<JobEvent::Done>()) {
    flush();
    setOutcome(done->exitCode == 0 ? Outcome{Succeeded{}} : Outcome{Stopped{done->exitCode}});
    setDone(true);
  }
}

// One observed change of `lines`, also when nothing was pending.
void JobLogModel::flush() {
  batcher_.flush(lines_, lineLimit);
  notify(Property::lines);
}

void JobLogModel::streamEnded() {
  flush();
  setDone(true);
}

void JobLogModel::setDone(bool done) {
  if (done == done_) return;
  done_ = done;
  notify(Property::done);
}

void JobLogModel::setOutcome(std::optional<Outcome> outcome) {
  if (outcome == outcome_) return;
  outcome_ = std::move(outcome);
  notify(Property::outcome);
}

void JobLogModel::notify(Property property) {
  if (onChange) onChange(property);
}

}  // namespace tw
