#include "Tidewell/Bindings/RunTools.hpp"

#include "TWDomain/Developer/DeviceListCache.hpp"
#include "TWDomain/Developer/RunCoordinator.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::RunTools {

namespace {

JSONValue activeRunJSON(const std::optional<ActiveRun>& run) {
  if (!run) return JSONValue();
  return JSONValue::object({{"jobId", run->jobID}, {"deviceId", run->deviceID}, {"mode", toString(run->mode)}});
}

RunMode modeArgument(const ToolArguments& args) {
  auto raw = args.value("mode");
  if (!raw || !raw->stringValue()) return RunMode::debug;
  auto text = args.string("mode").value_or("");
  auto mode = runModeFromString(text);
  if (!mode) throw AgentError::badInput("unknown mode " + text, "mode");
  return *mode;
}

}  // namespace

Handler runStartHandler(AgentBindings::detail::AppResolver resolver, std::shared_ptr<RunCoordinator> coordinator) {
  return [resolver = std::move(resolver), coordinator = std::move(coordinator)](const ToolCall& call) -> JSONValue {
    const auto& args = call.args;
    const auto appArgument = args.requireString("appId");
    const auto deviceId = args.requireString("deviceId");
    const RunMode mode = modeArgument(args);
    const auto app = resolver.resolve(appArgument);
    const auto refreshHz = args.intValue("refreshHz", 60);
    const bool replace = args.boolValue("replace", false);
    auto jobId = coordinator->start(app.summary.id, app.root.string(), deviceId, mode, static_cast<int>(refreshHz), replace);
    return JSONValue::object({{"jobId", jobId}, {"appId", appArgument}, {"deviceId", deviceId}, {"mode", toString(mode)}});
  };
}

Handler runControlHandler(AgentBindings::detail::AppResolver resolver, std::shared_ptr<RunCoordinator> coordinator) {
  return [resolver = std::move(resolver), coordinator = std::move(coordinator)](const ToolCall& call) -> JSONValue {
    const auto& args = call.args;
    const auto appArgument = args.requireString("appId");
    const auto action = args.requireString("action");
    const auto appId = resolver.resolve(appArgument).summary.id;
    if (action == "stop") {
      coordinator->stop(appId);
    } else if (action == "hot_reload") {
      coordinator->hot(appId, false);
    } else if (action == "hot_restart") {
      coordinator->hot(appId, true);
    } else if (action == "clear_last_error") {
      coordinator->clearLastError(appId);
    } else {
      throw AgentError::badInput("unknown action " + action, "action");
    }
    return JSONValue::object(
        {{"appId", appArgument}, {"action", action}, {"ok", true}, {"running", activeRunJSON(coordinator->activeRun(appId))}});
  };
}

Handler runDevicesHandler(AgentBindings::detail::AppResolver resolver, std::shared_ptr<DeviceListCache> cache) {
  return [resolver = std::move(resolver), cache = std::move(cache)](const ToolCall& call) -> JSONValue {
    const auto app = resolver.resolve(call.args.requireString("appId"));
    return cache->devices(app.root.string(), call.args.boolValue("refresh", false)).toJSON();
  };
}

JSONValue runSectionJSON(FlutterRunner& runner, DeviceListCache& cache, const std::string& appId,
                         const std::string& projectDir) {
  JSONValue active;
  if (auto run = runner.activeRun(appId)) {
    active = JSONValue::object({{"jobID", run->jobID}, {"deviceID", run->deviceID}, {"mode", toString(run->mode)}});
  }
  JSONValue lastRun;
  if (auto record = runner.state().lastRun(appId)) {
    lastRun = JSONValue::object({{"appId", record->appId},
                                 {"deviceId", record->deviceId},
                                 {"mode", toString(record->mode)},
                                 {"startedAt", ISODate::plain(record->startedAt)}});
  }
  JSONValue lastError;
  if (auto error = runner.state().lastError(appId)) {
    JSONValue tail = JSONValue::array();
    for (const auto& line : error->tail) tail.push(line);
    lastError = JSONValue::object({{"jobID", error->jobID},
                                   {"exitCode", error->exitCode},
                                   {"deviceID", error->deviceID ? JSONValue(*error->deviceID) : JSONValue()},
                                   {"tail", std::move(tail)},
                                   {"timestamp", ISODate::plain(error->timestamp)}});
  }
  auto cached = cache.cachedSnapshot(projectDir);
  return JSONValue::object({{"active", std::move(active)},
                            {"lastRun", std::move(lastRun)},
                            {"lastError", std::move(lastError)},
                            {"cachedDevices", cached ? cached->toJSON() : JSONValue()}});
}

}  // namespace tw::RunTools
