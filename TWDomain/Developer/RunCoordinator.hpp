#pragma once
#include <optional>
#include <string>

#include "TWExecution/FlutterRunner.hpp"

namespace tw {

class EventBus;

// The one front through which the Run tab and the agent tools start, replace, reload and stop
// runs: failures become agent errors and run changes are announced on the bus.
class RunCoordinator {
 public:
  static constexpr int replaceWaitPauses = 20;
  static constexpr int replaceWaitMilliseconds = 100;

  RunCoordinator(FlutterRunner& runner, EventBus* bus) : runner_(runner), bus_(bus) {}

  std::optional<ActiveRun> activeRun(const std::string& appID) { return runner_.activeRun(appID); }
  // Throws AgentError.
  std::string start(const std::string& appID, const std::string& projectDir, const std::string& deviceID, RunMode mode,
                    int refreshHz, bool replace);
  void stop(const std::string& appID);
  void hot(const std::string& appID, bool restart);
  void clearLastError(const std::string& appID) { runner_.state().clearLastError(appID); }

 private:
  FlutterRunner& runner_;
  EventBus* bus_;
};

}  // namespace tw
