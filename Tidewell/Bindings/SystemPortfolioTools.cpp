// The portfolio tools of the system family: portfolio_roots, portfolio_sweep and
// portfolio_snapshot_refresh.
#include <algorithm>

#include "TWCore/ConfigStore.hpp"
#include "TWDomain/Health/PortfolioRootsFlow.hpp"
#include "TWDomain/PortfolioScanner.hpp"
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

Handler portfolioSnapshotRefreshHandler(AppServices&) {
  return [](const ToolCall& call) -> JSONValue {
    const std::string kind = call.args.requireString("kind");
    // Both sweeps exist; running one as a job waits for the sweep job of this tool.
    if (kind == "reviews") throw ServiceUnavailable("Review sweep job");
    if (kind == "crashes") throw ServiceUnavailable("Crash sweep job");
    throw AgentError::badInput("reviews or crashes", "kind");
  };
}

}  // namespace tw::AgentBindings::detail
