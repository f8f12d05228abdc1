#include "TWDomain/StoreSync/AscReconcileService.hpp"

#include <chrono>

#include "TWCore/Localization.hpp"
#include "TWCore/TWError.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace {

bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PullCancelledError&) {
    return true;
  } catch (const AscPullCancelled&) {
    return true;
  } catch (const AgentError& agent) {
    return agent.code == AgentError::Code::cancelled;
  } catch (...) {
    return false;
  }
}

std::string message(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

const std::vector<AscReconcileService::Step>& AscReconcileService::allSteps() {
  static const std::vector<Step> steps{Step::storeState, Step::metadataPull, Step::questionnaires,
                                       Step::screenshotOrder, Step::rescan};
  return steps;
}

std::string AscReconcileService::rawName(Step step) {
  switch (step) {
    case Step::storeState: return "storeState";
    case Step::metadataPull: return "metadataPull";
    case Step::questionnaires: return "questionnaires";
    case Step::screenshotOrder: return "screenshotOrder";
    case Step::rescan: return "rescan";
  }
  return "";
}

std::string AscReconcileService::label(Step step) {
  switch (step) {
    case Step::storeState: return "store state";
    case Step::metadataPull: return "metadata pull";
    case Step::questionnaires: return "questionnaires";
    case Step::screenshotOrder: return "screenshot order";
    case Step::rescan: return "rescan";
  }
  return "";
}

std::string AscReconcileService::toString(Status status) {
  switch (status) {
    case Status::ok: return "ok";
    case Status::failed: return "failed";
    case Status::skipped: return "skipped";
    case Status::cancelled: return "cancelled";
  }
  return "";
}

std::vector<AscReconcileService::Outcome> AscReconcileService::run(const Options& options, const Deps& deps,
                                                                   const Sink& sink, std::stop_token stop) {
  std::vector<Outcome> outcomes;
  auto record = [&](Step step, Status status, std::string detail) {
    outcomes.push_back({step, status, std::move(detail)});
    if (sink) sink(outcomes.back());
  };
  auto stopRun = [&] {
    for (Step step : allSteps()) {
      bool done = false;
      for (const auto& outcome : outcomes) done = done || outcome.step == step;
      if (!done) record(step, Status::cancelled, "cancelled");
    }
    return outcomes;
  };
  // Runs one step; false when the run must stop.
  auto runStep = [&](Step step, const std::function<std::string()>& body) {
    if (stop.stop_requested()) return false;
    if (!body) {
      record(step, Status::skipped, "not available");
      return true;
    }
    try {
      record(step, Status::ok, body());
    } catch (...) {
      const auto error = std::current_exception();
      if (isCancellation(error)) return false;
      record(step, Status::failed, message(error));
    }
    return true;
  };

  std::function<std::string()> storeState;
  if (deps.storeState) storeState = [&] { return deps.storeState(stop); };
  std::function<std::string()> pull;
  if (deps.metadataPull) pull = [&] { return deps.metadataPull(stop); };
  std::function<std::string()> questionnaires;
  if (deps.questionnaires) questionnaires = [&] { return deps.questionnaires(options.overwriteQuestionnaires, stop); };
  std::function<std::string()> order;
  if (deps.screenshotOrder) order = [&] { return deps.screenshotOrder(options.repairOrder, stop); };

  if (!runStep(Step::storeState, storeState)) return stopRun();
  if (!runStep(Step::metadataPull, pull)) return stopRun();
  if (!runStep(Step::questionnaires, questionnaires)) return stopRun();
  if (!runStep(Step::screenshotOrder, order)) return stopRun();
  if (stop.stop_requested()) return stopRun();
  if (deps.rescan) deps.rescan();
  record(Step::rescan, Status::ok, "portfolio rescanned");
  return outcomes;
}

std::pair<std::string, bool> AscReconcileService::summary(const std::vector<Outcome>& outcomes) {
  long long ran = 0;
  long long good = 0;
  const Outcome* firstBad = nullptr;
  for (const auto& outcome : outcomes) {
    if (outcome.status == Status::skipped) continue;
    ++ran;
    if (outcome.status == Status::ok) {
      ++good;
    } else if (!firstBad) {
      firstBad = &outcome;
    }
  }
  std::string text = DomainText::decimal(good) + " of " + DomainText::decimal(ran) + (ran == 1 ? " step ok" : " steps ok");
  if (firstBad) text += " — " + label(firstBad->step) + ": " + firstBad->detail;
  return {text, good == ran};
}

std::string AscReconcileService::storeStateDetail(const IosStoreState& state) {
  std::string version = "no versions";
  if (!state.appStoreVersions.empty()) {
    const auto& first = state.appStoreVersions.front();
    version = first.versionString.value_or("?") + " " +
              (first.appStoreState ? DomainText::asciiLowercased(*first.appStoreState) : std::string("?"));
  }
  return version + " · " + DomainText::decimal(static_cast<long long>(state.testflightBuilds.size())) + " build(s)";
}

std::string AscReconcileService::pullDetail(const AscPullResult& result) {
  std::string text = DomainText::decimal(static_cast<long long>(result.writtenFiles.size())) +
                     (result.effectiveSource == "live" ? " file(s) from the live version"
                                                       : " file(s) from the editable version");
  if (result.fallbackApplied) text += " (no live version yet)";
  if (!result.skippedTargets.empty())
    text += " · " + DomainText::decimal(static_cast<long long>(result.skippedTargets.size())) + " skipped";
  if (result.snapshotID) text += " · local copy saved as snapshot " + *result.snapshotID;
  return text;
}

AscReconcileService::Deps AscReconcileService::live(const std::string& bundleId, const std::string& appId,
                                                    const std::filesystem::path& projectRoot,
                                                    std::shared_ptr<ASCClient> client,
                                                    std::shared_ptr<const AscPullService> pulls,
                                                    std::function<void()> rescan, std::shared_ptr<ProjectLanes> lanes) {
  Deps deps;
  deps.storeState = [client, bundleId](std::stop_token) {
    const IosStoreState state = client->sync(bundleId, true);
    if (state.error) throw TWError::ioFailed(*state.error);
    return storeStateDetail(state);
  };
  deps.metadataPull = [client, pulls, bundleId, appId, projectRoot, lanes](std::stop_token stop) {
    const auto cached = client->cachedState(bundleId);
    const std::vector<std::string> classes = cached ? cached->screenshotDeviceClasses : std::vector<std::string>{};
    const AscPullSpec spec =
        AscPullSpec::fullPull(PullPresets::preferredAscSource(cached ? &*cached : nullptr), PlayPullLocales::all(), classes);
    AscPullService::LaneRunner laneRunner;
    if (lanes) {
      laneRunner = [lanes, appId, stop](const AscPull::ApplyStep& step) {
        return lanes->withLane(ProjectLanes::Key{appId, ProjectLanes::Lane::content()}, ProjectLanes::contentTimeout,
                               step, stop);
      };
    }
    return pullDetail(pulls->pull(appId, projectRoot, spec, std::chrono::system_clock::now(), laneRunner, stop));
  };
  deps.rescan = rescan ? std::move(rescan) : std::function<void()>([] {});
  return deps;
}

}  // namespace tw
