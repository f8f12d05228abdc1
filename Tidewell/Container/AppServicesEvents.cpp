// The event-bus consumer, the debounced rescan and the config.json watch: what the services
// announce becomes rescans, device updates, toasts and refreshed caches.
#include "TWCore/Localization.hpp"
#include "TWDomain/Analytics/CrashesService.hpp"
#include "TWDomain/Analytics/DauService.hpp"
#include "TWDomain/DeployChecks/PreflightRunner.hpp"
#include "TWDomain/Gateway/AgentContext.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/ConfigFileWatch.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"

namespace tw {

namespace {

constexpr double kRescanDebounceSeconds = 0.3;
constexpr double kConfigCheckDebounceSeconds = 0.6;

std::vector<std::string> canonicalRootPaths(const TWConfig& config) {
  std::vector<std::string> roots;
  for (const auto& root : config.portfolioRoots) roots.push_back(TWConfig::canonicalPath(root.path));
  return roots;
}

}  // namespace

// ---- Consumer ----

void AppServices::startBusConsumer() {
  main->sync([&] {
    if (busTask_.joinable()) return;
    auto stream = std::make_shared<EventBus::Stream>(bus->subscribe());
    // Events reach the main queue in arrival order and are applied there one at a time.
    busTask_ = std::jthread([stream, weak = weak_from_this(), queue = main](std::stop_token stop) {
      while (auto event = stream->receive(stop)) {
        if (weak.expired()) return;
        queue->post([weak, event = *event] {
          if (auto self = weak.lock()) self->handleBusEvent(event);
        });
      }
    });
    notify(Property::busTask);
  });
}

void AppServices::handleBusEvent(const TWEvent& event) {
  main->sync([&] {
    if (const auto* file = event.as<TWEvent::File>()) {
      scheduleRescan(file->appID);
    } else if (const auto* devices = event.as<TWEvent::RunDeviceChanged>()) {
      lastRunDeviceChange_ = RunDeviceChange{devices->added, devices->removed};
      runDeviceChanges_.append(*lastRunDeviceChange_);
      notify(Property::runDeviceChange);
      deviceListCache->applyHints(devices->added, devices->removed);
    } else if (const auto* run = event.as<TWEvent::RunStateChanged>()) {
      // The window's Run tab of the app, when one is open, adopts the run or lets it go.
      runStateChanges_.append(RunStateChange{run->appID, run->jobID});
      notify(Property::runStateChange);
    } else if (const auto* store = event.as<TWEvent::StoreStateUpdated>()) {
      // The window's open Store tab of the app, when there is one, reloads its cached state.
      storeStateChanges_.append(StoreStateChange{store->appID, store->platform});
      notify(Property::storeStateChange);
    } else if (const auto* snapshot = event.as<TWEvent::AggregatorSnapshotUpdated>()) {
      notifications->post(InProcessNotifications::aggregatorSnapshotUpdated, {{"type", snapshot->type}});
    } else if (const auto* deploy = event.as<TWEvent::DeployStarted>()) {
      if (deploy->origin == AgentContext::guiOrigin) return;
      toasts->show(ToastTone::info,
                   TW_L("Deploy of ", "Toast: a deploy someone else started; app id, platform and starter follow") +
                       deploy->appID + " (" + deploy->platform + ")" +
                       TW_L(" started by ", "Toast: who started the deploy follows") +
                       JobOriginNames::displayName(deploy->origin),
                   std::nullopt);
    } else if (const auto* mutation = event.as<TWEvent::AgentMutation>()) {
      const ToolDescriptor* descriptor = CommandCatalog::descriptor(mutation->tool);
      if (!descriptor || !descriptor->traits.destructive) return;
      const std::string detail = mutation->appID ? *mutation->appID + " \u00b7 " + mutation->kind : mutation->kind;
      toasts->show(ToastTone::warn,
                   mutation->tool + TW_L(" by ", "Toast: an agent's destructive tool; the starter follows") +
                       JobOriginNames::displayName(mutation->origin),
                   detail);
    } else if (event.is<TWEvent::ConfigRootsChanged>()) {
      applyConfigEvent(true);
    } else if (event.is<TWEvent::ConfigSettingsChanged>()) {
      applyConfigEvent(false);
    }
  });
}

// ---- Configuration events ----

void AppServices::applyConfigEvent(bool rootsChanged) {
  const std::optional<TWConfig> old = busConfigBaseline_ ? busConfigBaseline_ : config_;
  try {
    setConfigOnMain(configStore->ensureLoaded());
  } catch (const std::exception&) {
    // The reload from the folder watch reports its own failures; the diff runs on what is held.
  }
  busConfigBaseline_ = config_;
  applyConfigDiff(old, config_);

  if (rootsChanged) {
    if (config_) restartWatcher(*config_);
    rescanOnMain(true);
    dropGoogleCaches();
    return;
  }
  if (!config_ || !old) {
    rescanOnMain(true);
    dropGoogleCaches();
    return;
  }
  if (old->excludeDirs != config_->excludeDirs) {
    restartWatcher(*config_);
    rescanOnMain(true);
  }
  if (!(old->google == config_->google) || old->serviceAccountJsonGlob != config_->serviceAccountJsonGlob)
    dropGoogleCaches();
}

void AppServices::restartWatcher(const TWConfig& config) {
  watcher->restart(canonicalRootPaths(config), config.excludeDirs);
}

void AppServices::applyConfigDiff(const std::optional<TWConfig>& old, const std::optional<TWConfig>& fresh) {
  if (!fresh) return;
  if (old && *old == *fresh) return;
  if (!old || !(old->effectiveAgent() == fresh->effectiveAgent())) {
    // Agents fetch the tool list again under the new access settings; nothing restarts.
    if (auto gateway = gatewayBox->get().gateway) gateway->sendToolsListChanged();
  }
  // The login status is checked on demand here: no monitor polls that would need a nudge.
  if (!old || old->apple.ascApiKeyJsonGlob != fresh->apple.ascApiKeyJsonGlob ||
      old->serviceAccountJsonGlob != fresh->serviceAccountJsonGlob)
    preflightRunner->invalidate();
}

void AppServices::dropGoogleCaches() {
  dauService->clearCache();
  crashesService->clearCache();
  googleCreds->invalidate();
}

// ---- Debounced rescan ----

void AppServices::scheduleRescan(const std::optional<std::string>& appId) {
  main->sync([&] {
    if (appId) {
      pendingRescanApps_.insert(*appId);
    } else {
      pendingFullRescan_ = true;
    }
    rescanTask_->schedule(kRescanDebounceSeconds, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->runScheduledRescan();
    });
  });
}

void AppServices::runScheduledRescan() {
  const bool full = pendingFullRescan_;
  const std::set<std::string> apps = std::move(pendingRescanApps_);
  pendingFullRescan_ = false;
  pendingRescanApps_.clear();
  if (full || apps.empty() || !config_) {
    rescanOnMain(true);
    return;
  }
  std::optional<ScanResult> refreshed = scanner->readApp(apps);
  if (!refreshed) {
    rescanOnMain(true);
    return;
  }
  if (!scan_ || !(*scan_ == *refreshed)) {
    scan_ = std::move(refreshed);
    notify(Property::scan);
  }
}

// ---- config.json watch ----

void AppServices::startConfigWatcher() {
  main->sync([&] {
    if (configFileSource_) return;
    // Every event of the folder restarts the wait; the check afterwards tells whether
    // config.json itself changed.
    configFileSource_ = ConfigFileWatch::open(paths.root(), [weak = weak_from_this(), queue = main](const std::string&) {
      queue->post([weak] {
        if (auto self = weak.lock()) self->configFileChanged();
      });
    });
  });
}

void AppServices::configFileChanged() {
  main->sync([&] {
    configReloadTask_->schedule(kConfigCheckDebounceSeconds, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->checkConfigFileOnMain();
    });
  });
}

void AppServices::checkConfigFileOnMain() {
  // The store's own writes recorded their stamp: they compare equal and reload nothing.
  if (!configStore->hasChangedOnDisk()) return;
  log->info("config.json changed on disk — reloading");
  reloadConfig(true);
}

}  // namespace tw
