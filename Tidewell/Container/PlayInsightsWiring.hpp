#pragma once
#include <filesystem>
#include <memory>

#include "TWDomain/Analytics/PlayInsightsProvisioning.hpp"
#include "TWDomain/Analytics/PlayInsightsService.hpp"

namespace tw {

class ConfigStore;
class GoogleCreds;
class PlayInsightsGCSClient;
class PortfolioScanner;

// The collaborators of the Play insights service and of linking its reports bucket: the Play
// service-account token, the reports bucket client behind one report-file cache, and the scan.
namespace PlayInsightsWiring {

struct Inputs {
  std::shared_ptr<ConfigStore> configStore;
  std::shared_ptr<PortfolioScanner> scanner;
  std::shared_ptr<GoogleCreds> googleCreds;
  std::shared_ptr<PlayInsightsGCSClient> storage;
  std::shared_ptr<PlayInsightsCsvCache> reports;
  std::filesystem::path runtimeDir;
};

PlayInsightsService::Deps serviceDeps(const Inputs& inputs);
PlayInsightsProvisioning::Deps provisioningDeps(const Inputs& inputs);

}  // namespace PlayInsightsWiring
}  // namespace tw
