#include "Tidewell/Container/AgentGatewayHost.hpp"

#include <stdexcept>

#include "TWCore/Localization.hpp"

namespace tw {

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
