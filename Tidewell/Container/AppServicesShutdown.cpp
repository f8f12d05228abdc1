// The termination hook and the bounded shutdown.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <semaphore>
#include <thread>

#include "TWCore/ErrorJournal.hpp"
#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "TWExecution/LiveChildren.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

namespace {

// What the shutdown uses; captured when the hook is installed, so it never needs the container.
struct ShutdownMembers {
  std::shared_ptr<GatewayBox> gatewayBox;
  std::shared_ptr<AgentGatewayHost> gatewayHost;
  std::shared_ptr<APICounter> apiCounter;
  std::shared_ptr<SweepCancelEvent> sweepCancel;
  std::shared_ptr<FlutterRunner> flutterRunner;
  std::shared_ptr<FastlaneRunner> fastlaneRunner;
  std::shared_ptr<pending::AgentSessionRegistry> claudeRegistry;
  std::shared_ptr<pending::AgentSessionRegistry> codexRegistry;
  std::shared_ptr<JobManager> jobs;
  SingleInstanceGuard instanceGuard;
  int pid = 0;
};

constexpr std::chrono::duration<double> kShutdownWait{6.0};
// What children the stops left running get between SIGTERM and SIGKILL, within the wait above.
constexpr std::chrono::seconds kStrayChildGrace{1};

bool isLeftRunning(const std::string& kind) { return kind == "deploy" || kind == "run" || kind == "dsym-upload"; }

void logFailure(const char* step, const std::exception& error) {
  TWLog::logger("app-services")->warn("shutdown: {} failed: {}", step, error.what());
}

void shutdown(const ShutdownMembers& members) {
  auto done = std::make_shared<std::binary_semaphore>(0);
  std::thread([members, done] {
    try {
      if (auto gateway = members.gatewayBox->get().gateway) gateway->stop();
    } catch (const std::exception& error) {
      logFailure("gateway stop", error);
    }
    try {
      members.gatewayHost->activityAppQuit(std::chrono::system_clock::now());
    } catch (const std::exception& error) {
      logFailure("activity log", error);
    }
    members.apiCounter->flush();
    members.sweepCancel->set();

    std::vector<std::thread> stops;
    stops.emplace_back([&] { members.flutterRunner->stopAll(); });
    stops.emplace_back([&] { members.fastlaneRunner->cancelAll(); });
    stops.emplace_back([&] { members.claudeRegistry->shutdownAll(); });
    stops.emplace_back([&] { members.codexRegistry->shutdownAll(); });
    stops.emplace_back([&] {
      for (const auto& summary : members.jobs->summaries()) {
        if (isLeftRunning(summary.kind)) continue;
        try {
          members.jobs->cancel(summary.id);
        } catch (const std::exception& error) {
          logFailure("job cancel", error);
        }
      }
    });
    for (auto& stop : stops) stop.join();

    members.apiCounter->flush();
    done->release();
  }).detach();

  // Whether the stops finished or not, the journal is flushed and the lock released in time.
  const auto deadline =
      LiveChildren::Clock::now() + std::chrono::duration_cast<LiveChildren::Clock::duration>(kShutdownWait);
  (void)done->try_acquire_for(std::chrono::duration_cast<std::chrono::milliseconds>(kShutdownWait));
  // No child outlives the application: a stop still waiting on one that ignores SIGTERM ends with it.
  const std::size_t killed =
      LiveChildren::shared().endAll(std::min(deadline, LiveChildren::Clock::now() + kStrayChildGrace));
  if (killed > 0) TWLog::logger("app-services")->info("shutdown: killed {} child process(es) still running", killed);
  if (auto journal = ErrorJournal::shared()) journal->flush();
  members.instanceGuard.removeLock(members.pid);
}

}  // namespace

void AppServices::installTerminationHook() {
  main->sync([&] { installTerminationHookOnMain(); });
}

void AppServices::installTerminationHookOnMain() {
  if (terminationHookInstalled_) return;
  terminationHookInstalled_ = true;
  notify(Property::terminationHookInstalled);
  ShutdownMembers members{gatewayBox,     gatewayHost,     apiCounter,     sweepCancel,
                          flutterRunner,  fastlaneRunner,  claudeRegistry, codexRegistry,
                          jobs,           instanceGuard,   static_cast<int>(::getpid())};
  environment_.termination->addObserver([members] { shutdown(members); });
}

}  // namespace tw
