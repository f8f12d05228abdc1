#include "Tidewell/Container/HealthWiring.hpp"

#include <chrono>
#include <thread>

#include "TWCore/ConfigStore.hpp"
#include "TWCore/TWError.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Admob/AdmobService.hpp"
#include "TWDomain/Analytics/DauPortfolio.hpp"
#include "TWDomain/Analytics/PlayInsightsService.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw::HealthWiring {

PortfolioSync::Deps portfolioSyncDeps(const SweepInputs& inputs) {
  PortfolioSync::Deps deps;
  deps.runtimeDir = inputs.runtimeDir;
  deps.scanApps = [store = inputs.configStore, scanner = inputs.scanner] {
    std::vector<PortfolioSync::SweepApp> apps;
    try {
      for (auto& app : ServiceWiring::sweepApps(ServiceWiring::appListing(*store, *scanner)))
        apps.push_back({std::move(app.appId), std::move(app.pkg), std::move(app.projectRoot)});
    } catch (const std::exception& error) {
      // The sweep cannot fail: a scan that fails sweeps nothing.
      TWLog::logger("Tidewell", "portfolio-sync")->error("portfolio_sync: scan failed: {}", error.what());
    }
    return apps;
  };
  deps.playSync = [client = inputs.playClient](const std::string& packageName, bool force) {
    const PlayState state = client->sync(packageName, force);
    if (state.error) throw TWError::ioFailed(*state.error);
  };
  deps.ascSync = [client = inputs.ascClient](const std::string& bundleId, bool force) {
    const IosStoreState state = client->sync(bundleId, force);
    if (state.error) throw TWError::ioFailed(*state.error);
  };
  deps.readIosBundleId = [](const std::filesystem::path& project) { return ProjectReader::iosBundleId(project); };
  deps.invalidateScanner = [scanner = inputs.scanner] { scanner->invalidate(); };
  deps.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
  deps.now = [] { return std::chrono::system_clock::now(); };
  deps.playConfigured = [snapshot = inputs.configSnapshot] { return ServiceWiring::playConfigured(*snapshot); };
  deps.ascConfigured = [snapshot = inputs.configSnapshot] { return ServiceWiring::ascConfigured(*snapshot); };
  return deps;
}

AttentionService::Deps attentionDeps(std::shared_ptr<ConfigStore> configStore, std::shared_ptr<PortfolioScanner> scanner,
                                     const std::filesystem::path& runtimeDir) {
  const std::filesystem::path jobs = runtimeDir / "jobs";
  AttentionService::Deps deps;
  deps.runtimeDir = runtimeDir;
  deps.crashSnapshot = [runtimeDir] { return CrashAggregatorState::read(runtimeDir); };
  deps.reviewSnapshot = [runtimeDir] { return ReviewAggregatorState::load(runtimeDir); };
  deps.certState = [runtimeDir] { return CertWatchdog::load(runtimeDir); };
  deps.releaseAges = [jobs](const std::vector<std::string>& appIds, Instant now) {
    return ReleaseHistory::releaseAges(jobs, appIds, now);
  };
  deps.recentDeployRecords = [jobs] { return ReleaseHistory::records(jobs); };
  deps.scanApps = [store = std::move(configStore), scanner = std::move(scanner)] {
    std::vector<AttentionService::ScannedApp> apps;
    try {
      for (const auto& app : ServiceWiring::appListing(*store, *scanner).apps) apps.push_back({app.id, app.name});
    } catch (const std::exception& error) {
      TWLog::logger("Tidewell", "attention")->error("attention: scan failed: {}", error.what());
    }
    return apps;
  };
  deps.now = [] { return std::chrono::system_clock::now(); };
  return deps;
}

namespace {

// The aggregates speak of statuses by their case names.
std::string admobStatusName(AdmobPortfolioStatus status) {
  switch (status) {
    case AdmobPortfolioStatus::ok: return "ok";
    case AdmobPortfolioStatus::needsReauth: return "needsReauth";
    case AdmobPortfolioStatus::needsApiEnabled: return "needsApiEnabled";
    case AdmobPortfolioStatus::needsAdmobAccount: return "needsAdmobAccount";
    case AdmobPortfolioStatus::noAppsLinked: return "noAppsLinked";
    case AdmobPortfolioStatus::error: return "error";
  }
  return "error";
}

std::string insightsStatusName(PlayInsightsStatus status) {
  switch (status) {
    case PlayInsightsStatus::ok: return "ok";
    case PlayInsightsStatus::needsProvisioning: return "needsProvisioning";
    case PlayInsightsStatus::needsPermission: return "needsPermission";
    case PlayInsightsStatus::badUri: return "badUri";
    case PlayInsightsStatus::noData: return "noData";
    case PlayInsightsStatus::error: return "error";
  }
  return "error";
}

std::string dauRowStatusName(PortfolioDauAppSummary::Status status) {
  switch (status) {
    case PortfolioDauAppSummary::Status::ok: return "ok";
    case PortfolioDauAppSummary::Status::missingProvisioning: return "missingProvisioning";
    case PortfolioDauAppSummary::Status::needsReauth: return "needsReauth";
    case PortfolioDauAppSummary::Status::error: return "error";
    case PortfolioDauAppSummary::Status::noData: return "noData";
  }
  return "error";
}

PortfolioAggregates::AdmobAnswer admobAnswer(const AdmobPortfolioResponse& response) {
  PortfolioAggregates::AdmobAnswer answer;
  answer.status = admobStatusName(response.status);
  answer.total7d = response.total7d;
  answer.total30d = response.total30d;
  answer.total7dVsPriorPct = response.total7dVsPriorPct;
  answer.total30dVsPriorPct = response.total30dVsPriorPct;
  answer.currency = response.currency;
  for (const AdmobAppEarningsSummary& app : response.perApp) answer.perApp.push_back({app.appID, app.monthEarnings});
  return answer;
}

PortfolioAggregates::InsightsAnswer insightsAnswer(const PlayInsightsPortfolioResponse& response) {
  PortfolioAggregates::InsightsAnswer answer;
  answer.status = insightsStatusName(response.status);
  answer.netInstalls7d = response.netInstalls7d;
  answer.averageAppRating = response.averageAppRating;
  for (const PlayInsightsAppSummary& app : response.perApp) answer.perApp.push_back({app.appID, app.netInstalls7d});
  return answer;
}

PortfolioAggregates::DauAnswer dauAnswer(const PortfolioDauResponse& response) {
  PortfolioAggregates::DauAnswer answer;
  answer.status = toString(response.status);
  answer.totalDauToday = response.totalDauToday;
  answer.totalDauAvg30d = response.totalDauAvg30d;
  for (const PortfolioDauAppSummary& app : response.perApp)
    answer.perApp.push_back({app.appId, app.dauToday, app.dauAvg30d, dauRowStatusName(app.status)});
  return answer;
}

// A source that throws is reported as an error answer rather than failing the whole gathering.
template <class Answer, class Read>
std::optional<Answer> askSource(const char* name, Read read) {
  try {
    return read();
  } catch (const std::exception& error) {
    TWLog::logger("Tidewell", "portfolio-aggregates")->warn("{} failed: {}", name, error.what());
    Answer failed;
    failed.status = "error";
    return failed;
  }
}

}  // namespace

PortfolioAggregates::Deps aggregatesDeps(std::shared_ptr<PortfolioScanner> scanner, const std::filesystem::path& runtimeDir,
                                         AnalyticsSources sources, std::int64_t windowDays) {
  PortfolioAggregates::Deps deps;
  deps.runtimeDir = runtimeDir;
  deps.jobsDir = runtimeDir / "jobs";
  deps.appIds = [scanner = std::move(scanner)] {
    std::vector<std::string> ids;
    if (const std::shared_ptr<const ScanResult> scan = scanner->lastResultShared())
      for (const auto& app : scan->apps) ids.push_back(app.id);
    return ids;
  };
  if (auto admob = sources.admob)
    deps.admob = [admob, windowDays] {
      return askSource<PortfolioAggregates::AdmobAnswer>(
          "AdMob", [&] { return admobAnswer(admob->portfolio(windowDays, false)); });
    };
  if (auto insights = sources.insights)
    deps.insights = [insights] {
      return askSource<PortfolioAggregates::InsightsAnswer>("Play insights",
                                                            [&] { return insightsAnswer(insights->portfolio()); });
    };
  if (auto dau = sources.dau)
    deps.dau = [dau, windowDays] {
      return askSource<PortfolioAggregates::DauAnswer>("daily users",
                                                       [&] { return dauAnswer(dau->fetch(windowDays)); });
    };
  return deps;
}

}  // namespace tw::HealthWiring
