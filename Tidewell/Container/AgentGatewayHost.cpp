#include "Tidewell/Container/AgentGatewayHost.hpp"

#include <stdexcept>

#include "TWCore/Localization.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"

namespace tw {

namespace {

class UnavailableGatewayHost final : public AgentGatewayHost {
 public:
  // No gateway records anything: the screens read an empty log.
  UnavailableGatewayHost()
      : activity_(ToolActivityLog::create(ToolActivityLog::Config(), [](std::string_view) { return false; })) {}

  void attachEventLog(const std::shared_ptr<EventBus>&, JobManager&) override {}
  void loadActivityLog(const std::filesystem::path&) override {}
  std::shared_ptr<AgentGatewayHandle> start(AppServices&, const AgentGatewayConfig&, AgentGatewayDeps) override {
    throw std::runtime_error(TW_L("the agent gateway is not available yet", "Agent access error"));
  }
  void activityAppQuit(Instant) override {}
  std::shared_ptr<ToolActivityLog> activityLog() override { return activity_; }

 private:
  std::shared_ptr<ToolActivityLog> activity_;
};

}  // namespace

std::shared_ptr<AgentGatewayHost> makeUnavailableGatewayHost() { return std::make_shared<UnavailableGatewayHost>(); }

}  // namespace tw
