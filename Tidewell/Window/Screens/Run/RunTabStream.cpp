// The Run tab model's console: following the run's job, batching its lines and slow frames into
// view, keeping the app's own log lines in time order, and turning the job's end into the run's.
#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWExecution/FlutterRunner.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Run/JobEventFollower.hpp"
#include "Tidewell/Window/Screens/Run/RunTabModel.hpp"

namespace tw {

void RunTabModel::attach(const std::string& jobID, RunMode mode) {
  stream_.reset();
  activeJobID_ = jobID;
  liveMode_ = mode;
  streamDone_ = false;
  stoppedByUser_ = false;
  exitCode_.reset();
  streamError_.reset();
  lines_.clear();
  batcher_.pending.clear();
  batcher_.scheduled = false;
  appLogs_.clear();
  slowFrames_.clear();
  pendingFrames_.clear();
  frameLogsDirty_ = false;
  hasSlowFrames_ = false;
  worstBuildMs_ = 0;
  worstRasterMs_ = 0;
  selectedFrameIndex_.reset();
  updateHighlight();
  notify();
  stream_ = std::make_unique<JobEventFollower>(
      services_->jobs, jobID, [this](const JobEvent& event) { handle(event); },
      [this](bool known) { streamEnded(known); });
}

void RunTabModel::streamEnded(bool known) {
  // The end of a run is its done or error event; only a job the engine forgot ends here.
  if (known) return;
  streamError_ = TW_L("job log is no longer available (evicted from the queue)", "Run console");
  streamDone_ = true;
  notify();
}

void RunTabModel::handle(const JobEvent& event) {
  const std::int64_t id = nextConsoleLineID++;
  if (auto line = ConsoleLine::fromEvent(event, id)) {
    if (line->isAppLog()) recordAppLog(*line);
    batcher_.pending.push_back(std::move(*line));
    if (!batcher_.scheduled) {
      batcher_.scheduled = true;
      scheduleFlush();
    }
  }
  if (const auto* error = event.as<JobEvent::Error>()) {
    flushNow();
    streamDone_ = true;
    streamError_ = error->message;
    notify();
  } else if (const auto* done = event.as<JobEvent::Done>()) {
    flushNow();
    streamDone_ = true;
    exitCode_ = done->exitCode;
    notify();
    if (!stoppedByUser_) refreshLastError(activeJobID_, done->exitCode);
  } else if (const auto* frame = event.as<JobEvent::Frame>()) {
    pendingFrames_.push_back(frame->frame);
    scheduleFlush();
  }
}

bool RunTabModel::insertByTime(std::vector<ConsoleLine>& logs, const ConsoleLine& line) {
  if (!line.ts) return false;
  if (!logs.empty() && logs.back().ts && *line.ts < *logs.back().ts) {
    const auto at = std::upper_bound(logs.begin(), logs.end(), *line.ts, [](Instant ts, const ConsoleLine& other) {
      return other.ts && ts < *other.ts;
    });
    logs.insert(at, line);
  } else {
    logs.push_back(line);
  }
  return true;
}

void RunTabModel::recordAppLog(const ConsoleLine& line) {
  if (!insertByTime(appLogs_, line)) return;
  if (!pendingFrames_.empty() || slowFrames_.empty()) return;
  const auto apart = *line.ts - slowFrames_.back().receivedAt;
  if (std::chrono::abs(apart) <= frameWindow) frameLogsDirty_ = true;
}

void RunTabModel::scheduleFlush() {
  if (flushScheduled_) return;
  flushScheduled_ = true;
  scheduler_(flushDelay, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (const auto live = alive.lock(); live && *live) flushNow();
  });
}

void RunTabModel::flushNow() {
  flushScheduled_ = false;
  flushLines();
  flushFrames();
  if (frameLogsDirty_) {
    frameLogsDirty_ = false;
    ++frameLogsRevision_;
    notify();
  }
}

void RunTabModel::flushLines() {
  if (!batcher_.flush(lines_, lineLimit)) return;
  if (!lines_.empty() && !appLogs_.empty() && appLogs_.front().id < lines_.front().id) {
    const std::int64_t first = lines_.front().id;
    const auto keep = std::find_if(appLogs_.begin(), appLogs_.end(), [&](const auto& log) { return log.id >= first; });
    appLogs_.erase(appLogs_.begin(), keep);
  }
  notify();
}

std::size_t RunTabModel::appendCapped(const std::vector<SlowFrame>& values, std::vector<SlowFrame>& into,
                                      std::size_t cap) {
  into.insert(into.end(), values.begin(), values.end());
  if (into.size() <= cap) return 0;
  const std::size_t dropped = into.size() - cap;
  into.erase(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(dropped));
  return dropped;
}

void RunTabModel::flushFrames() {
  if (pendingFrames_.empty()) return;
  std::vector<SlowFrame> batch;
  batch.swap(pendingFrames_);
  const std::size_t dropped = appendCapped(batch, slowFrames_, frameCap);
  if (selectedFrameIndex_ && dropped > 0) {
    const auto old = *selectedFrameIndex_;
    const auto shift = static_cast<std::int64_t>(dropped);
    selectedFrameIndex_ = old < shift ? std::nullopt : std::optional<std::int64_t>(old - shift);
    updateHighlight();
  }
  hasSlowFrames_ = true;
  if (dropped == 0) {
    for (const auto& frame : batch) {
      worstBuildMs_ = std::max(worstBuildMs_, frame.buildMs);
      worstRasterMs_ = std::max(worstRasterMs_, frame.rasterMs);
    }
  } else {
    worstBuildMs_ = 0;
    worstRasterMs_ = 0;
    for (const auto& frame : slowFrames_) {
      worstBuildMs_ = std::max(worstBuildMs_, frame.buildMs);
      worstRasterMs_ = std::max(worstRasterMs_, frame.rasterMs);
    }
  }
  frameLogsDirty_ = false;
  notify();
}

void RunTabModel::setSelectedFrameIndex(std::optional<std::int64_t> index) {
  const bool same = index == selectedFrameIndex_;
  selectedFrameIndex_ = index;
  updateHighlight();
  if (!same) notify();
}

void RunTabModel::updateHighlight() {
  std::optional<ConsoleTimeWindow> window;
  if (selectedFrameIndex_ && *selectedFrameIndex_ >= 0 &&
      *selectedFrameIndex_ < static_cast<std::int64_t>(slowFrames_.size())) {
    const Instant at = slowFrames_[static_cast<std::size_t>(*selectedFrameIndex_)].receivedAt;
    window = ConsoleTimeWindow{at - frameWindow, at + frameWindow};
  }
  if (window == highlightWindow_) return;
  highlightWindow_ = window;
  notify();
}

void RunTabModel::refreshLastError(std::optional<std::string> jobID, std::int32_t exitCode) {
  OffGuiRunner::shared().run<std::optional<RunLastError>>(
      this, "last-error",
      [services = services_, appID = appID_](std::stop_token) { return services->flutterRunner->state().lastError(appID); },
      [this, jobID = std::move(jobID), exitCode](std::optional<RunLastError> recorded) {
        if (recorded && jobID && recorded->jobID == *jobID) {
          lastError_ = std::move(recorded);
        } else {
          lastError_.reset();
          if (exitCode != 0) stoppedByUser_ = true;
        }
        notify();
      });
}

}  // namespace tw
