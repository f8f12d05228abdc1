#pragma once
#include <filesystem>
#include <memory>

#include "TWDomain/Admob/AdmobService.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"

namespace tw {

class AdmobClient;
class AdmobReportCache;
class ConfigStore;
class GoogleCreds;
class PortfolioScanner;

// The collaborators of the AdMob revenue service: the user's own sign-in, the AdMob client, the
// report cache and the portfolio scan.
namespace AdmobWiring {

struct Inputs {
  std::shared_ptr<ConfigSnapshotBox> configSnapshot;
  std::shared_ptr<ConfigStore> configStore;
  std::shared_ptr<PortfolioScanner> scanner;
  std::shared_ptr<GoogleCreds> googleCreds;
  std::shared_ptr<AdmobClient> client;
  std::shared_ptr<AdmobReportCache> reports;
  std::filesystem::path runtimeDir;
};

AdmobService::Deps serviceDeps(const Inputs& inputs);

}  // namespace AdmobWiring
}  // namespace tw
