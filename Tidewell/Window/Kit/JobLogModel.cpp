#include "Tidewell/Window/Kit/JobLogModel.hpp"

#include "TWCore/Localization.hpp"
#include "TWExecution/JobManager.hpp"

namespace tw {

JobLogModel::JobLogModel(std::string jobID, std::shared_ptr<JobManager> jobs, WindowScheduler scheduler)
    : jobID_(std::move(jobID)), jobs_(std::move(jobs)), scheduler_(std::move(scheduler)) {}

void JobLogModel::poll() {
  if (done_) return;
  const auto snapshot = jobs_->snapshot(jobID_, lastSeq_);
  if (!snapshot) {
    // The engine no longer knows the job (evicted): the stream has ended.
    flushNow();
    done_ = true;
    if (onChange) onChange();
    return;
  }
  for (const auto& envelope : snapshot->events) {
    take(envelope.event);
    lastSeq_ = std::max(lastSeq_, envelope.seq);
  }
  lastSeq_ = std::max(lastSeq_, snapshot->lastSeq);
  if (snapshot->done && !done_) {
    flushNow();  // the last lines show together with the end
    done_ = true;
    outcome_ = snapshot->outcome;
    if (onChange) onChange();
  }
}

void JobLogModel::take(const JobEvent& event) {
  if (const auto* log = event.as<JobEvent::Log>()) {
    batcher_.pending.push_back({log->stream, log->line});
  } else if (const auto* error = event.as<JobEvent::Error>()) {
    batcher_.pending.push_back({JobEvent::Stream::stdErr, error->message});
  } else {
    return;
  }
  if (batcher_.scheduled) return;
  batcher_.scheduled = true;
  scheduler_(flushDelay, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->flushNow();
  });
}

void JobLogModel::flushNow() {
  if (batcher_.flush(lines_) && onChange) onChange();
}

std::string JobLogModel::statusText() const {
  if (!done_) return TW_L("running", "Job status");
  if (!outcome_) return TW_L("finished", "Job status");
  if (outcome_->errorMessage) return TW_L("failed", "Job status");
  if (outcome_->exitCode && *outcome_->exitCode != 0) {
    return localizedFormat("stopped (exit %lld)", {static_cast<long long>(*outcome_->exitCode)});
  }
  return TW_L("succeeded", "Job status");
}

JobLogModel::StatusTone JobLogModel::statusTone() const {
  if (!done_) return StatusTone::info;
  if (!outcome_) return StatusTone::neutral;
  if (outcome_->errorMessage || (outcome_->exitCode && *outcome_->exitCode != 0)) return StatusTone::critical;
  return StatusTone::positive;
}

}  // namespace tw
