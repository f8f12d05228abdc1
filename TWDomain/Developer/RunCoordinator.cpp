#include "TWDomain/Developer/RunCoordinator.hpp"

#include <chrono>
#include <thread>

#include "TWCore/EventBus.hpp"
#include "TWCore/Localization.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace {

AgentError liveRunNotFound(const std::string& appID) { return AgentError::notFound("live run", appID); }

}  // namespace

std::string RunCoordinator::start(const std::string& appID, const std::string& projectDir, const std::string& deviceID,
                                  RunMode mode, int refreshHz, bool replace) {
  if (auto live = runner_.activeRun(appID)) {
    if (!replace) {
      throw AgentError::conflict(appID + " already has a live flutter run", "already_running",
                                 {{"existingJobId", live->jobID}, {"deviceId", live->deviceID}, {"mode", toString(live->mode)}});
    }
    runner_.stop(appID);
    for (int pause = 1; runner_.activeRun(appID); ++pause) {
      std::this_thread::sleep_for(std::chrono::milliseconds(replaceWaitMilliseconds));
      if (pause == replaceWaitPauses && runner_.activeRun(appID)) {
        throw AgentError(AgentError::Code::busy,
                         TW_L("The previous run is still shutting down — try again in a moment.", "run replace busy"),
                         {{"depth", 1}, {"limit", 1}});
      }
    }
  }
  try {
    auto jobID = runner_.start(appID, projectDir, deviceID, mode, refreshHz);
    if (bus_ != nullptr) bus_->publish(TWEvent::RunStateChanged{appID, jobID});
    return jobID;
  } catch (const FlutterRunError& error) {
    if (error.errorCase == FlutterRunError::Case::conflict) {
      JSONValue existing = error.existingJobID ? JSONValue(*error.existingJobID) : JSONValue();
      throw AgentError::conflict(error.message.empty() ? "run already live" : error.message, "already_running",
                                 {{"existingJobId", existing}});
    }
    throw AgentError::preconditionFailed(error.message, "spawn_failed");
  }
}

void RunCoordinator::stop(const std::string& appID) {
  if (!runner_.stop(appID)) throw liveRunNotFound(appID);
  if (bus_ != nullptr) bus_->publish(TWEvent::RunStateChanged{appID, std::nullopt});
}

void RunCoordinator::hot(const std::string& appID, bool restart) {
  auto live = runner_.activeRun(appID);
  if (!live) throw liveRunNotFound(appID);
  const std::string operation = restart ? "restart" : "reload";
  if (live->mode != RunMode::debug) {
    throw AgentError::preconditionFailed(
        "hot " + operation + " needs a debug-mode run (this one is " + toString(live->mode) + ")", "not_debug_mode");
  }
  const bool sent = restart ? runner_.hotRestart(appID) : runner_.hotReload(appID);
  if (!sent) throw AgentError::preconditionFailed("the run is no longer live", "not_live");
}

}  // namespace tw
