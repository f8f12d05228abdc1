#pragma once
#include <memory>

#include "TWDomain/Analytics/CrashAggregator.hpp"
#include "TWDomain/Analytics/CrashesService.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"

namespace tw {

class ConfigStore;
class EventBus;
class GoogleCreds;
class GcpBootstrapClient;
class PortfolioScanner;

// The collaborators of the crash sweep and the per-app crash service: the configured service
// account, the crash provisioning over the Google clients, and the export query runner.
namespace CrashWiring {

struct Inputs {
  std::shared_ptr<ConfigSnapshotBox> configSnapshot;
  std::shared_ptr<ConfigStore> configStore;
  std::shared_ptr<PortfolioScanner> scanner;
  std::shared_ptr<GoogleCreds> googleCreds;
  std::shared_ptr<GcpBootstrapClient> cloud;
  std::shared_ptr<EventBus> bus;
  std::filesystem::path runtimeDir;
};

CrashAggregator::Deps aggregatorDeps(const Inputs& inputs);
CrashesService::Deps serviceDeps(const Inputs& inputs);

}  // namespace CrashWiring
}  // namespace tw
