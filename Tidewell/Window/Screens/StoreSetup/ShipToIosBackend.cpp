#include "TWDomain/Appfile.hpp"
#include "TWDomain/Gateway/AgentContext.hpp"
#include "TWDomain/Release/ShipIosStages.hpp"
#include "TWExecution/JobManager.hpp"
#include "Tidewell/Bindings/ShipIosTool.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/StoreSetup/ShipToIosModel.hpp"

namespace tw {

ShipToIosBackend ShipToIosBackend::over(const std::shared_ptr<AppServices>& services) {
  ShipToIosBackend backend;
  std::weak_ptr<AppServices> weak = services;
  backend.makeStages = [weak](const AppSummary& app, const std::string& lane, std::function<void(const std::string&)> log,
                              std::function<void(const std::string&)> onDeployStarted) {
    Stages stages;
    stages.lane = lane;
    auto services = weak.lock();
    if (!services) {
      stages.audit = [] { return IosShipAudit::Readiness{}; };
      stages.execute = [](IosShipAudit::Stage, const IosShipAudit::Readiness&, std::stop_token) {};
      stages.forgetMissingAscApp = [] {};
      return stages;
    }
    auto deps = AgentBindings::shipIosStageDeps(*services);
    deps.onDeployStarted = std::move(onDeployStarted);
    auto frame = std::make_shared<const ShipIosStages>(app, std::filesystem::path(app.path), std::move(deps),
                                                       AgentContext{}, lane, std::move(log));
    stages.audit = [frame] { return frame->audit(); };
    stages.execute = [frame](IosShipAudit::Stage stage, const IosShipAudit::Readiness& readiness, std::stop_token stop) {
      frame->execute(stage, readiness, std::move(stop));
    };
    stages.forgetMissingAscApp = [frame] { frame->forgetMissingAscApp(); };
    return stages;
  };
  backend.runs = services->shipIosRuns;
  backend.toast = [toasts = services->toasts](ToastTone tone, const std::string& title,
                                              const std::optional<std::string>& detail) {
    if (toasts) toasts->show(tone, title, detail);
  };
  backend.cancelJob = [jobs = services->jobs](const std::string& jobID) {
    if (jobs) jobs->cancel(jobID);
  };
  backend.appfileIdentifier = [](const std::filesystem::path& root) -> std::optional<std::string> {
    const auto identity = Appfile::load(root);
    if (!identity) return std::nullopt;
    return identity->appIdentifier;
  };
  return backend;
}

}  // namespace tw
