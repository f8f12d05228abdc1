// The portfolio tools of the system family: portfolio_roots, portfolio_sweep and
// portfolio_snapshot_refresh.
#include <algorithm>

#include "TWCore/ConfigStore.hpp"
#include "TWCore/SingleFlight.hpp"
#include "TWDomain/Analytics/CrashAggregator.hpp"
#include "TWDomain/Health/PortfolioRootsFlow.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "TWDomain/Reviews/ReviewAggregator.hpp"
#include "Tidewell/Bindings/BackgroundJob.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "agent-protocol/NumberText.hpp"

namespace tw::AgentBindings::detail {

namespace fs = std::filesystem;

namespace {

using Roots = std::vector<TWConfig::PortfolioRoot>;

JSONValue rootList(const Roots& roots) {
  JSONValue::Array list;
  for (const auto& root : roots) list.push_back(PortfolioRootsFlow::list(root));
  return JSONValue(std::move(list));
}

// Saves the roots; the store's configuration errors become the agent's errors.
Roots saveRoots(ConfigStore& store, const Roots& roots) {
  try {
    return store.setPortfolioRoots(roots);
  } catch (const TWConfigError& error) {
    switch (error.kind()) {
      case TWConfigError::Kind::duplicateRootPath:
        throw AgentError::conflict(error.payload() + " is already a portfolio root", "duplicate_root");
      case TWConfigError::Kind::emptyRoots:
        throw AgentError::preconditionFailed("the last portfolio root cannot be removed", "last_root");
      default:
        throw AgentError::badInput(error.what(), "roots");
    }
  }
}

std::int64_t appsUnder(const PortfolioScanner& scanner, const std::string& rootId) {
  const std::shared_ptr<const ScanResult> scan = scanner.lastResultShared();
  if (!scan) return 0;
  return std::count_if(scan->apps.begin(), scan->apps.end(),
                       [&](const AppSummary& app) { return app.rootId == rootId; });
}

}  // namespace

Handler portfolioRootsHandler(AppServices& services) {
  return [store = services.configStore, scanner = services.scanner](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string action = args.requireString("action");
    const TWConfig config = store->ensureLoaded();
    const Roots& roots = config.portfolioRoots;

    if (action == "add") {
      const std::string path = args.requireString("path");
      const Roots saved = saveRoots(*store, PortfolioRootsFlow::add(path, args.string("label"), roots));
      return JSONValue::object({{"roots", rootList(saved)}});
    }
    if (action == "remove") {
      const std::string rootId = args.requireString("rootId");
      auto found = std::find_if(roots.begin(), roots.end(), [&](const auto& root) { return root.rootId() == rootId; });
      if (found == roots.end()) throw AgentError::notFound("portfolio root", rootId);
      const TWConfig::PortfolioRoot root = *found;
      const std::int64_t count = appsUnder(*scanner, root.rootId());
      if (!flag(args, "confirm")) {
        throw AgentError::confirmRequired(
            "portfolio_roots",
            JSONValue::object({
                {"action", "remove"},
                {"root", PortfolioRootsFlow::list(root, count)},
                {"note", "the folder stays on disk; " + NumberText::integer(count) + " app(s) leave the portfolio"},
            }));
      }
      const Roots saved = saveRoots(*store, PortfolioRootsFlow::remove(rootId, roots));
      return JSONValue::object({{"removed", PortfolioRootsFlow::list(root, count)}, {"roots", rootList(saved)}});
    }
    if (action == "rename") {
      const std::string rootId = args.requireString("rootId");
      const std::string label = args.requireString("label");
      return JSONValue::object({{"roots", rootList(saveRoots(*store, PortfolioRootsFlow::rename(rootId, label, roots)))}});
    }
    throw AgentError::badInput("add, remove or rename", "action");
  };
}

Handler portfolioSweepHandler(AppServices& services) {
  return [sync = services.portfolioSync, monitor = services.portfolioRefresh](const ToolCall& call) -> JSONValue {
    const std::string action = call.args.requireString("action");
    if (action == "start") {
      const SweepProgress before = sync->progressSnapshot();
      monitor->start();
      return JSONValue::object({
          {"started", !before.running},
          {"alreadyRunning", before.running},
          {"progress", sync->progressSnapshot().toJSON()},
      });
    }
    if (action == "status") {
      const SweepProgress progress = sync->progressSnapshot();
      const bool stopping = monitor->stopping();
      return JSONValue::object({
          {"progress", progress.toJSON()},
          {"monitorAttached", monitor->isActive()},
          {"canStop", monitor->holdsCancelHook() && !stopping},
          {"stopping", stopping},
      });
    }
    if (action == "stop") {
      const SweepProgress progress = sync->progressSnapshot();
      if (monitor->holdsCancelHook()) {
        // A second stop while the first winds down answers the same as the first.
        monitor->stop();
        return JSONValue::object({{"stopping", true}, {"completed", progress.completed}, {"total", progress.total}});
      }
      if (progress.running) {
        throw AgentError::preconditionFailed(
            "the running sweep is the daemon's — only a sweep started from Refresh all / portfolio_sweep start can be "
            "stopped",
            "not_stoppable");
      }
      throw AgentError::preconditionFailed("no sweep is running", "not_running");
    }
    throw AgentError::badInput("start, status or stop", "action");
  };
}

Handler portfolioSnapshotRefreshHandler(AppServices& services) {
  // One flight per tool registration: refreshes of the same kind running at once share a sweep.
  auto flight = std::make_shared<SingleFlight<std::string, JSONValue>>();
  std::function<JSONValue(const std::string&)> sweep =
      [reviews = services.reviewAggregator, crashes = services.crashAggregator,
       stateDir = services.paths.root()](const std::string& kind) -> JSONValue {
    if (kind == "reviews") {
      const ReviewAggregatorResult result = reviews->sweep(stateDir);
      return JSONValue::object({{"totalUnanswered", result.totalUnanswered},
                                {"appsWithReviews", result.appsWithReviews},
                                {"errors", result.errors}});
    }
    const CrashAggregatorResult result = crashes->sweep(stateDir);
    return JSONValue::object({{"totalUrgent", result.totalUrgent},
                              {"appsWithCrashes", result.appsWithCrashes},
                              {"appsWithErrors", result.appsWithErrors}});
  };
  return [jobs = services.jobs, flight, sweep](const ToolCall& call) -> JSONValue {
    const std::string kind = call.args.requireString("kind");
    if (kind != "reviews" && kind != "crashes") throw AgentError::badInput("reviews or crashes", "kind");

    auto box = std::make_shared<LateCancelBox>();
    const std::string jobId = jobs->create("sweep", {{"kind", kind}}, [box] { return box->cancel(); }).id;
    // A cancel only marks the job: the shared sweep runs on for the other callers, and the job
    // ends when it does.
    startBackgroundJob(box, [jobs, flight, sweep, jobId, kind](std::stop_token stop) {
      jobs->append(jobId, JobEvent::status("running", std::nullopt, std::nullopt, {{"kind", kind}}));
      try {
        const JSONValue result = flight->run(kind, [&] { return sweep(kind); });
        std::string text;
        try {
          text = result.encoded();
        } catch (const std::exception&) {
          text = "{}";
        }
        jobs->append(jobId, JobEvent::log(JobEvent::Stream::meta, text));
        jobs->append(jobId, JobEvent::done(0));
      } catch (const std::exception& failure) {
        jobs->append(jobId, JobEvent::error(stop.stop_requested() ? "cancelled" : failure.what()));
      }
    });
    return JSONValue::object({{"jobId", jobId}, {"kind", kind}});
  };
}

}  // namespace tw::AgentBindings::detail
