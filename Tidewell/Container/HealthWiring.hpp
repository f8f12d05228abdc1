#pragma once
// The collaborators of the portfolio health services: the store-state sweep over the shared
// store clients and the container's scanner.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "TWDomain/Health/AttentionService.hpp"
#include "TWDomain/Health/PortfolioAggregates.hpp"
#include "TWDomain/Health/PortfolioSync.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"

namespace tw {

class ASCClient;
class AdmobService;
class DauPortfolio;
class PlayInsightsService;
class ConfigStore;
class PlayClient;
class PortfolioScanner;

namespace HealthWiring {

struct SweepInputs {
  std::shared_ptr<ConfigStore> configStore;
  std::shared_ptr<ConfigSnapshotBox> configSnapshot;
  std::shared_ptr<PortfolioScanner> scanner;
  std::shared_ptr<PlayClient> playClient;
  std::shared_ptr<ASCClient> ascClient;
  std::filesystem::path runtimeDir;
};

PortfolioSync::Deps portfolioSyncDeps(const SweepInputs& inputs);
// Every source read afresh from the data root and its jobs folder.
AttentionService::Deps attentionDeps(std::shared_ptr<ConfigStore> configStore, std::shared_ptr<PortfolioScanner> scanner,
                                     const std::filesystem::path& runtimeDir);

// The analytics services the aggregates ask; a missing one leaves its answer absent.
struct AnalyticsSources {
  std::shared_ptr<AdmobService> admob;
  std::shared_ptr<PlayInsightsService> insights;
  std::shared_ptr<DauPortfolio> dau;
};

// The aggregates over the last completed scan, with the revenue and daily users of the last
// `windowDays` days.
PortfolioAggregates::Deps aggregatesDeps(std::shared_ptr<PortfolioScanner> scanner, const std::filesystem::path& runtimeDir,
                                         AnalyticsSources sources = {}, std::int64_t windowDays = 30);

}  // namespace HealthWiring
}  // namespace tw
