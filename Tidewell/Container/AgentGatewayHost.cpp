#include "Tidewell/Container/AgentGatewayHost.hpp"

#include <stdexcept>

#include "TWCore/Localization.hpp"

namespace tw {

std::string_view GatewayPhase::word() const {
  switch (kind) {
    case Kind::booting:
      return "booting";
    case Kind::firstRunImportPending:
      return "first_run_import_pending";
    case Kind::ready:
      return "ready";
    case Kind::blocked:
      return "blocked";
    case Kind::failed:
      return "failed";
  }
  return "booting";
}

namespace {

class UnavailableGatewayHost final : public AgentGatewayHost {
 public:
  void attachEventLog(const std::shared_ptr<EventBus>&, JobManager&) override {}
  void loadActivityLog(const std::filesystem::path&) override {}
  std::shared_ptr<AgentGatewayHandle> start(AppServices&, const AgentGatewayConfig&, AgentGatewayDeps) override {
    throw std::runtime_error(TW_L("the agent gateway is not available yet", "Agent access error"));
  }
  void activityAppQuit(Instant) override {}
};

}  // namespace

std::shared_ptr<AgentGatewayHost> makeUnavailableGatewayHost() { return std::make_shared<UnavailableGatewayHost>(); }

}  // namespace tw
