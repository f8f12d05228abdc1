// The service start after config.json is loaded, the rescan, and the background tasks.
#include <cstdlib>
#include <thread>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/ErrorJournal.hpp"
#include "TWDomain/Analytics/CrashAggregator.hpp"
#include "TWDomain/Reviews/ReviewAggregator.hpp"
#include "TWDomain/Handoffs/CodexSkillSync.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/CertWatchdogService.hpp"
#include "TWDomain/StoreSync/PullTempSweeper.hpp"
#include "Tidewell/Container/SweepScheduler.hpp"
#include "TWDomain/Health/SweepNotifications.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> watchedRoots(const TWConfig& config) {
  std::vector<std::string> roots;
  for (const auto& root : config.portfolioRoots) roots.push_back(TWConfig::canonicalPath(root.path));
  return roots;
}

}  // namespace

void AppServices::startServices() {
  main->sync([&] { startServicesOnMain(); });
}

void AppServices::startServicesOnMain() {
  apiCounter->loadPersisted(APICounter::statePath(paths));
  startBusConsumer();
  startConfigWatcher();

  std::thread([root = paths.root()] {
    try {
      PullTempSweeper::sweep(root, std::chrono::system_clock::now(), 604800);
    } catch (const std::exception& error) {
      TWLog::logger("pull-temp")->warn("pull-temp sweep failed: {}", error.what());
    }
  }).detach();

  rescanOnMain(false);
  if (config_) watcher->start(watchedRoots(*config_), config_->excludeDirs);

  adbWatcher->start(*bus, toolLocator->locate(Tool::adb));
  usbmuxWatcher->start(*bus);

  try {
    locks->pruneStale();
  } catch (const std::exception& error) {
    log->warn("stale lock pruning failed: {}", error.what());
  }
  startSweepTask();
}

// ---- Rescan ----

void AppServices::rescan(bool full) {
  main->sync([&] { rescanOnMain(full); });
}

void AppServices::rescanOnMain(bool full) {
  if (!config_) return;
  ++scanDepth_;
  store(isScanning_, true, Property::isScanning);
  if (full) scanner->invalidate();
  ScanResult result = scanner->scan(PortfolioScanner::rootsOf(*config_), config_->excludeDirs);
  if (!scan_ || !(*scan_ == result)) {
    scan_ = std::move(result);
    notify(Property::scan);
  }
  --scanDepth_;
  store(isScanning_, scanDepth_ > 0, Property::isScanning);
}

// ---- Sweep loop ----

void AppServices::startSweepTask() {
  main->sync([&] {
    if (sweepTask_.joinable()) return;
    SweepScheduler::Deps deps;
    deps.sleepOrCancel = [cancel = sweepCancel](double seconds) { return cancel->sleepOrCancel(seconds); };
    deps.shouldRunSweep = [root = paths.root()](Instant now) { return PortfolioSync::shouldRunSweep(root, now, 23.0); };
    deps.portfolioSweep = [sync = portfolioSync, cancel = sweepCancel] {
      sync->sweep(false, [&cancel] { return cancel->isSet(); }, 0.5);
    };
    deps.reviewSweep = [aggregator = reviewAggregator, root = paths.root().string()] { aggregator->sweep(root); };
    deps.crashSweep = [aggregator = crashAggregator, root = paths.root().string()] { aggregator->sweep(root); };
    deps.runNotifications = [snapshot = configSnapshot, store = configStore, root = paths.root(),
                             router = notificationRouter] {
      std::set<std::string> platforms;
      bool crashes = false;
      if (auto config = snapshot->get()) {
        auto playKey = config->resolvedServiceAccountJson();
        if (playKey) platforms.insert("android");
        if (P8Keystore::resolveKeyPath(config->apple.ascApiKeyJsonGlob)) platforms.insert("ios");
        std::error_code ec;
        if (config->google.serviceAccountJson) {
          crashes = fs::exists(*config->google.serviceAccountJson, ec);
        } else if (playKey) {
          crashes = fs::exists(*playKey, ec);
        }
      }
      const Notifier sweepNotifier{[store] { return ServiceWiring::notifierGates(*store); },
                                   ServiceWiring::notificationDelivery(router)};
      SweepNotifications::run(sweepNotifier, root, SweepNotifications::SweepSources{crashes, platforms});
    };
    deps.certRefresh = [watchdog = certWatchdog, snapshot = configSnapshot] {
      auto config = snapshot->get();
      return watchdog->scanAndSave(config ? config->apple.ascApiKeyJsonGlob : std::string());
    };
    deps.now = [] { return std::chrono::system_clock::now(); };
    sweepTask_ = std::jthread([deps, cancel = sweepCancel] { SweepScheduler::run(deps, *cancel); });
    notify(Property::sweepTask);
  });
}

// ---- Skill sync ----

void AppServices::startSkillSync() {
  if (!environment_.syncSkills) return;
  auto shipped = bundledSkillsDirectory();
  if (!shipped) return;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return;
  const fs::path source = *shipped / "skills";
  std::error_code missing;
  if (!fs::is_directory(source, missing)) return;
  std::thread([sync = CodexSkillSync(source, CodexSkillSync::defaultDestination(home))] {
    const CodexSkillSync::Report report = sync.sync();
    auto log = TWLog::logger("app-services");
    log->info("codex skills: {} installed, {} updated, {} unchanged, {} removed, {} user-owned, {} failed",
              report.installed.size(), report.updated.size(), report.unchanged.size(), report.removed.size(),
              report.skippedUserOwned.size(), report.failed.size());
    for (const auto& [name, reason] : report.failed) log->warn("codex skill {} not synced: {}", name, reason);
  }).detach();
}

}  // namespace tw
