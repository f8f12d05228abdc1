#pragma once
// Keeps the Agents screen's model current while the screen exists: follows the activity log's
// change numbers on a thread of its own (one snapshot per change, at most four a second, none
// while the application is hidden), rebuilds the presence each second while something ages out,
// reads the gateway every 2 s and runs the agent-access checks, all off the GUI thread.
#include <QObject>

#include <cstddef>
#include <memory>
#include <stop_token>
#include <thread>

class QTimer;

namespace tw {

class AgentActivityModel;
class AppServices;
class ToolActivityLog;

class AgentActivityFeed final : public QObject {
 public:
  AgentActivityFeed(AgentActivityModel& model, std::weak_ptr<AppServices> services, QObject* parent = nullptr);
  ~AgentActivityFeed() override;

  // Reads the gateway once, then starts the log follower, the presence tick, the gateway poll
  // and one agent-access check. A second start does nothing.
  void start();
  void refreshGateway();
  // Dropped while a check already runs, or once the container is gone.
  void checkProbes();
  // Asks the log to forget its history; the new snapshot comes through the follower.
  void clearHistory();

  std::size_t snapshotsApplied() const { return snapshotsApplied_; }

 private:
  void follow(std::stop_token stop, std::shared_ptr<ToolActivityLog> log);
  void startLoops();

  AgentActivityModel& model_;
  std::weak_ptr<AppServices> services_;
  QTimer* tick_;
  QTimer* poll_;
  bool started_ = false;
  std::size_t snapshotsApplied_ = 0;
  std::jthread follower_;
};

}  // namespace tw
