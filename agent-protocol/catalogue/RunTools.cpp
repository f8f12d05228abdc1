#include "agent-protocol/catalogue/SharedParameters.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"

namespace tw {

namespace {
using C = CommandCatalog;
namespace p = param;
using Names = std::vector<std::string>;
using catalogue_profiles::core;
using catalogue_profiles::full;
}  // namespace

std::vector<ToolDescriptor> runTools() {
  std::vector<ToolDescriptor> tools;

  tools.push_back(C::makeDescriptor(
      "run_devices", "List devices",
      "flutter devices (cached 10 s, coalesced, hot-plug hints merged; 20 s cap → timedOut: true with hints).",
      {C::appIdParam(), p::flag("refresh", "Bypass the cache.")}, "R", core));

  tools.push_back(C::makeDescriptor(
      "run_start", "Start flutter run",
      "Start `flutter run` on a device as a job. A live run for the app → conflict.already_running unless "
      "replace: true (stops it first, waits ≤ 2 s).",
      {C::appIdParam(), p::text("deviceId", "Device id from run_devices.", true),
       p::oneOf("mode", "Build mode.", false, {"debug", "profile", "release"}, JSONValue("debug")),
       p::integer("refreshHz", "Frame budget for slow-frame capture (profile mode).", false, 60.0, 120.0),
       p::flag("replace", "Stop a live run first.")},
      "W J", core,
      {.positionals = Names{"appId", "deviceId"}, .job = CatalogJob{"run", {"starting", "spawned", "done"}}}));

  tools.push_back(C::makeDescriptor(
      "run_control", "Control a run", "Stop, hot reload/restart (debug mode only) or clear the last run error.",
      {C::appIdParam(),
       p::oneOf("action", "Action.", true, {"stop", "hot_reload", "hot_restart", "clear_last_error"})},
      "W I", core, {.positionals = Names{"appId", "action"}}));

  tools.push_back(C::makeDescriptor(
      "run_appcheck_scan", "Scan for App Check token",
      "Watch device logs for a Firebase App Check debug token as a job (120 s cap).",
      {C::appIdParam(), p::text("deviceId", "Device id.", true),
       p::oneOf("category", "Device category.", true, {"android", "ios"}),
       p::flag("emulator", "The device is an emulator/simulator.")},
      "W J", full,
      {.positionals = Names{"appId", "deviceId"}, .job = CatalogJob{"appcheck_scan", {"scanning", "done"}}}));

  return tools;
}

}  // namespace tw
