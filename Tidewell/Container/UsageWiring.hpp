#pragma once
#include <filesystem>
#include <memory>

#include "TWDomain/Analytics/DauPortfolio.hpp"
#include "TWDomain/Analytics/DauService.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"

namespace tw {

class ConfigStore;
class GaDataClient;
class GcpBootstrapClient;
class GoogleCreds;
class FirebaseProvisioningClient;
class PortfolioScanner;

// The collaborators of the usage service and the portfolio usage figures: the configured service
// account, the usage provisioning over the Google clients, and the GA4 reports.
namespace UsageWiring {

struct Inputs {
  std::shared_ptr<ConfigSnapshotBox> configSnapshot;
  std::shared_ptr<ConfigStore> configStore;
  std::shared_ptr<PortfolioScanner> scanner;
  std::shared_ptr<GoogleCreds> googleCreds;
  std::shared_ptr<GcpBootstrapClient> cloud;
  std::shared_ptr<FirebaseProvisioningClient> firebase;
  std::shared_ptr<GaDataClient> analytics;
  std::filesystem::path runtimeDir;
};

DauService::Deps serviceDeps(const Inputs& inputs);
DauPortfolio::Deps portfolioDeps(const Inputs& inputs, std::shared_ptr<DauService> service);

}  // namespace UsageWiring
}  // namespace tw
