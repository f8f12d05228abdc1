#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/Channel.hpp"
#include "TWExecution/JobEvent.hpp"

namespace tw {

// The registry of the application's jobs: ids, numbered events, live followers, outcomes,
// cancellation and eviction of old finished jobs. Memory only. Every operation may be called from
// any thread; they run one at a time, except that a canceller runs outside the manager's lock.
class JobManager {
 public:
  // Cancels the job's work; blocks until it knows, and answers whether it succeeded.
  using Canceller = std::function<bool()>;
  using TerminalObserver = std::function<void(const JobSummary&, const JobEvent&, std::int64_t)>;
  using OutcomeObserver = std::function<void(const JobOutcome&, const JobEvent&)>;

  struct Snapshot {
    std::vector<JobEnvelope> events;
    std::int64_t lastSeq = 0;
    bool done = false;
    std::optional<JobOutcome> outcome;
    bool gap = false;
    bool operator==(const Snapshot&) const = default;
  };

  static constexpr std::size_t idLength = 12;
  static constexpr std::size_t windowSize = 500;
  static constexpr std::size_t ringLimit = 628;
  static constexpr std::size_t keptFinishedJobs = 100;
  static constexpr std::size_t keptEvictedOutcomes = 1000;
  static constexpr std::size_t tailLinesExamined = 40;
  static constexpr std::size_t tailLineCharacters = 400;
  static constexpr std::size_t tailLines = 12;
  static constexpr std::size_t stderrOnlyThreshold = 3;

  JobManager();
  ~JobManager();
  JobManager(const JobManager&) = delete;
  JobManager& operator=(const JobManager&) = delete;

  // A new running job; "origin" is added to `meta` from JobOrigin::current() unless present.
  JobSummary create(std::string kind, std::map<std::string, std::string> meta = {},
                    Canceller canceller = nullptr);
  // Numbers and keeps the event, hands it to the job's followers; a terminal event ends the job.
  // Unknown ids are ignored.
  void append(const std::string& jobID, JobEvent event);

  // The kept envelopes after `after`, then every new one until the terminal event. None for a job
  // that is not kept. Dropping the receiver ends the subscription.
  std::optional<ChannelReceiver<JobEnvelope>> subscribe(const std::string& jobID, std::int64_t after);
  std::optional<Snapshot> snapshot(const std::string& jobID, std::int64_t after);
  bool hasGap(const std::string& jobID, std::int64_t after);
  std::optional<JobOutcome> outcome(const std::string& jobID);
  std::optional<JobSummary> summary(const std::string& jobID);
  bool isDone(const std::string& jobID);
  std::int64_t subscriberCount(const std::string& jobID);
  // Running jobs, oldest first.
  std::vector<JobSummary> summaries();
  // Finished and evicted outcomes, newest first, at most `limit`.
  std::vector<JobOutcome> recentOutcomes(std::int64_t limit);
  // Calls the job's canceller (outside the lock); true drops it so a second cancel answers false.
  bool cancel(const std::string& jobID);

  void addTerminalObserver(TerminalObserver observer);
  void addOutcomeObserver(OutcomeObserver observer);

 private:
  struct JobState;
  struct State;

  std::shared_ptr<State> state_;
};

}  // namespace tw
