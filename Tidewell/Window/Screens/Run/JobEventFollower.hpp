#pragma once
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TWExecution/JobEvent.hpp"

namespace tw {

class JobManager;

// Follows one job's events from the first one the engine still keeps: a thread it owns reads the
// subscription and hands each event to the GUI thread, in order. Destroying the follower stops
// that thread, and no event is handed over afterwards, also none already queued.
class JobEventFollower {
 public:
  using OnEvent = std::function<void(const JobEvent&)>;
  // Called once when the engine does not know the job (`known` false) or the stream ended.
  using OnEnd = std::function<void(bool known)>;

  JobEventFollower(std::shared_ptr<JobManager> jobs, std::string jobID, OnEvent onEvent, OnEnd onEnd);
  ~JobEventFollower();
  JobEventFollower(const JobEventFollower&) = delete;
  JobEventFollower& operator=(const JobEventFollower&) = delete;

  const std::string& jobID() const { return jobID_; }

 private:
  struct Inbox;

  void follow(std::stop_token stop, std::shared_ptr<JobManager> jobs);

  const std::string jobID_;
  std::shared_ptr<Inbox> inbox_;
  std::jthread reader_;  // last: stopped and joined first
};

}  // namespace tw
