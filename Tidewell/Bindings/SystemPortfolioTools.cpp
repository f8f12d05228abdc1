// The portfolio tools of the system family: portfolio_roots, portfolio_sweep and
// portfolio_snapshot_refresh.
#include <algorithm>

#include "TWCore/ConfigStore.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "agent-protocol/NumberText.hpp"

namespace tw::AgentBindings::detail {

namespace fs = std::filesystem;

namespace {

using Roots = std::vector<TWConfig::PortfolioRoot>;

JSONValue rootObject(const TWConfig::PortfolioRoot& root, std::optional<std::int64_t> appCount = std::nullopt) {
  JSONValue json = JSONValue::object({
      {"id", root.rootId()},
      {"path", root.path},
      {"resolvedPath", TWConfig::canonicalPath(root.path)},
      {"label", root.label},
  });
  if (appCount) json.set("appCount", *appCount);
  return json;
}

JSONValue rootList(const Roots& roots) {
  JSONValue::Array list;
  for (const auto& root : roots) list.push_back(rootObject(root));
  return JSONValue(std::move(list));
}

const TWConfig::PortfolioRoot& rootWithId(const Roots& roots, const std::string& rootId) {
  auto found = std::find_if(roots.begin(), roots.end(), [&](const auto& root) { return root.rootId() == rootId; });
  if (found == roots.end()) throw AgentError::notFound("portfolio root", rootId);
  return *found;
}

Roots addRoot(const Roots& roots, const std::string& path, const std::optional<std::string>& label) {
  if (path.empty() || (path.front() != '/' && path.front() != '~'))
    throw AgentError::badInput("an absolute folder path", "path");
  std::error_code ec;
  if (!fs::is_directory(TWConfig::expandingTilde(path), ec)) throw AgentError::notFound("folder", path);
  const std::string canonical = TWConfig::canonicalPath(path);
  for (const auto& root : roots) {
    if (TWConfig::canonicalPath(root.path) == canonical)
      throw AgentError::conflict(path + " is already a portfolio root", "duplicate_root");
  }
  Roots updated = roots;
  updated.emplace_back(path, label && !label->empty() ? label : std::nullopt);
  return updated;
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
      const Roots saved = saveRoots(*store, addRoot(roots, path, args.string("label")));
      return JSONValue::object({{"roots", rootList(saved)}});
    }
    if (action == "remove") {
      const std::string rootId = args.requireString("rootId");
      const TWConfig::PortfolioRoot root = rootWithId(roots, rootId);
      const std::int64_t count = appsUnder(*scanner, root.rootId());
      if (!flag(args, "confirm")) {
        throw AgentError::confirmRequired(
            "portfolio_roots",
            JSONValue::object({
                {"action", "remove"},
                {"root", rootObject(root, count)},
                {"note", "the folder stays on disk; " + NumberText::integer(count) + " app(s) leave the portfolio"},
            }));
      }
      if (roots.size() <= 1) {
        throw AgentError::preconditionFailed("the last portfolio root cannot be removed — add another folder first",
                                             "last_root");
      }
      Roots remaining;
      for (const auto& other : roots)
        if (other.rootId() != root.rootId()) remaining.push_back(other);
      const Roots saved = saveRoots(*store, remaining);
      return JSONValue::object({{"removed", rootObject(root, count)}, {"roots", rootList(saved)}});
    }
    if (action == "rename") {
      const std::string rootId = args.requireString("rootId");
      const std::string label = args.requireString("label");
      rootWithId(roots, rootId);
      Roots renamed = roots;
      for (auto& root : renamed)
        if (root.rootId() == rootId) root.label = label;
      return JSONValue::object({{"roots", rootList(saveRoots(*store, renamed))}});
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
  return [reviews = services.reviewAggregator](const ToolCall& call) -> JSONValue {
    const std::string kind = call.args.requireString("kind");
    if (kind == "reviews") reviews->unavailable();
    // The crash sweep exists; running it as a job waits for the sweep job of this tool.
    if (kind == "crashes") throw ServiceUnavailable("Crash sweep job");
    throw AgentError::badInput("reviews or crashes", "kind");
  };
}

}  // namespace tw::AgentBindings::detail
