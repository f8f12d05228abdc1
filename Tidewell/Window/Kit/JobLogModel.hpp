#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWExecution/JobEvent.hpp"
#include "Tidewell/Window/Kit/ConsoleLineBatcher.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"

namespace tw {

class JobManager;

// Follows one job's events for the live log: lines through the batcher, then the end state.
// Main thread only; `poll` takes what the engine holds beyond the last event seen.
class JobLogModel : public std::enable_shared_from_this<JobLogModel> {
 public:
  static constexpr std::chrono::milliseconds flushDelay{40};

  JobLogModel(std::string jobID, std::shared_ptr<JobManager> jobs, WindowScheduler scheduler);

  void poll();
  const std::string& jobID() const { return jobID_; }
  const std::vector<ConsoleLine>& lines() const { return lines_; }
  bool done() const { return done_; }
  const std::optional<JobOutcome>& outcome() const { return outcome_; }
  std::string statusText() const;
  enum class StatusTone { info, critical, positive, neutral };
  StatusTone statusTone() const;

  // Called after every observed change (a flush or the end).
  std::function<void()> onChange;

 private:
  void take(const JobEvent& event);
  void flushNow();

  std::string jobID_;
  std::shared_ptr<JobManager> jobs_;
  WindowScheduler scheduler_;
  ConsoleLineBatcher batcher_;
  std::vector<ConsoleLine> lines_;
  std::int64_t lastSeq_ = 0;
  bool done_ = false;
  std::optional<JobOutcome> outcome_;
};

}  // namespace tw
