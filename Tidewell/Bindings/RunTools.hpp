#pragma once
#include <memory>

#include "TWDomain/Gateway/ToolRegistry.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"

namespace tw {
class RunCoordinator;
class DeviceListCache;
class FlutterRunner;
}  // namespace tw

namespace tw::RunTools {

using Handler = ToolRegistry::Handler;

// "run_start": a `flutter run` of the app on one device, through the coordinator.
Handler runStartHandler(AgentBindings::detail::AppResolver resolver, std::shared_ptr<RunCoordinator> coordinator);
// "run_control": stop, hot_reload, hot_restart or clear_last_error, then what is running.
Handler runControlHandler(AgentBindings::detail::AppResolver resolver, std::shared_ptr<RunCoordinator> coordinator);
// "run_devices": the cached device listing of the app's project.
Handler runDevicesHandler(AgentBindings::detail::AppResolver resolver, std::shared_ptr<DeviceListCache> cache);

// The "run" section of app_get.
JSONValue runSectionJSON(FlutterRunner& runner, DeviceListCache& cache, const std::string& appId,
                         const std::string& projectDir);

}  // namespace tw::RunTools
