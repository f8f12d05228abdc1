#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "Tidewell/Window/Kit/ConsoleLineBatcher.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"

namespace tw {

class JobManager;
struct JobEnvelope;

// Follows one job of the job engine for a console: its lines (batched, at most one change per
// 40 ms, capped at 4,000 with 500 of slack), whether it has ended and how. Lives on the GUI
// thread; a thread it owns reads the job's subscription and hands every envelope over to the GUI
// thread. Releasing the model stops that thread and drops whatever has not been handled yet.
class JobLogModel {
 public:
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };
  struct Stopped {
    std::int32_t exitCode = 0;
    bool operator==(const Stopped&) const = default;
  };
  struct Succeeded {
    bool operator==(const Succeeded&) const = default;
  };
  using Outcome = std::variant<Failed, Stopped, Succeeded>;

  enum class Property { lines, done, outcome };

  static constexpr std::chrono::milliseconds flushDelay{40};
  static constexpr std::size_t lineLimit = ConsoleLineBatcher::defaultLimit;

  // Starts following at once; `scheduler` runs the delayed flushes on the GUI thread.
  JobLogModel(std::shared_ptr<JobManager> jobs, std::string jobID, WindowScheduler scheduler);
  ~JobLogModel();
  JobLogModel(const JobLogModel&) = delete;
  JobLogModel& operator=(const JobLogModel&) = delete;

  const std::string& jobID() const { return jobID_; }
  const std::vector<ConsoleLine>& lines() const { return lines_; }
  bool done() const { return done_; }
  const std::optional<Outcome>& outcome() const { return outcome_; }

  // Told after every change of an observed property. It must not release the model.
  std::function<void(Property)> onChange;

 private:
  struct Inbox;

  void follow(std::stop_token stop, std::shared_ptr<JobManager> jobs);
  void receive(std::vector<JobEnvelope> envelopes);
  void handle(const JobEvent& event);
  void flush();
  void streamEnded();
  void setDone(bool done);
  void setOutcome(std::optional<Outcome> outcome);
  void notify(Property property);

  const std::string jobID_;
  WindowScheduler scheduler_;
  std::vector<ConsoleLine> lines_;
  bool done_ = false;
  std::optional<Outcome> outcome_;
  ConsoleLineBatcher batcher_;
  std::shared_ptr<Inbox> inbox_;
  std::jthread reader_;  // last: stopped and joined first
};

}  // namespace tw
