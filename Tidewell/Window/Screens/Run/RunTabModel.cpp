#include "Tidewell/Window/Screens/Run/RunTabModel.hpp"

#include <algorithm>
#include <utility>

#include "TWCore/Localization.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWExecution/ADBDeviceWatcher.hpp"
#include "TWExecution/FlutterRunner.hpp"
#include "TWExecution/UsbmuxDeviceWatcher.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Run/JobEventFollower.hpp"

namespace tw {

namespace {

std::optional<FlutterDevice::Category> preferredCategoryOf(const AppSummary& app) {
  const auto has = [&](Platform platform) {
    return std::find(app.platforms.begin(), app.platforms.end(), platform) != app.platforms.end();
  };
  if (has(Platform::android)) return FlutterDevice::Category::android;
  if (has(Platform::ios)) return FlutterDevice::Category::ios;
  return std::nullopt;
}

bool listsDevice(const std::vector<FlutterDevice>& devices, const std::optional<std::string>& id) {
  return id && std::any_of(devices.begin(), devices.end(), [&](const auto& device) { return device.id == *id; });
}

struct Restoration {
  std::optional<ActiveRun> live;
  std::optional<LastRunRecord> lastRun;
  std::optional<RunLastError> lastError;
  std::vector<RunDeviceHint> hints;
};

// A failed call's own words.
struct Outcome {
  std::optional<std::string> value;
  std::optional<std::string> error;
};

template <class Work>
Outcome attempt(Work&& work) {
  try {
    return Outcome{work(), std::nullopt};
  } catch (const std::exception& error) {
    return Outcome{std::nullopt, std::string(error.what())};
  } catch (...) {
    return Outcome{std::nullopt, std::string("unknown error")};
  }
}

}  // namespace

RunTabModel::RunTabModel(std::shared_ptr<AppServices> services, const AppSummary& app, WindowScheduler scheduler,
                         QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      scheduler_(std::move(scheduler)),
      appID_(app.id),
      appPath_(app.path),
      preferredCategory_(preferredCategoryOf(app)) {}

RunTabModel::~RunTabModel() {
  *alive_ = false;
  stream_.reset();
  scan_.reset();
}

// ---- Derived values ----

std::optional<FlutterDevice> RunTabModel::selectedDevice() const {
  if (!selectedDeviceID_) return std::nullopt;
  for (const auto& device : devices_) {
    if (device.id == *selectedDeviceID_) return device;
  }
  return std::nullopt;
}

bool RunTabModel::canStart() const { return selectedDevice().has_value() && !isLive() && !isStarting_; }

RunMode RunTabModel::effectiveMode() const { return isLive() && liveMode_ ? *liveMode_ : pickedMode_; }

RunTabModel::RunStatus RunTabModel::runStatus() const {
  if (!streamDone_) return RunStatus{activeJobID_ ? Status::running : Status::idle, std::nullopt, std::nullopt};
  if (!streamError_ && exitCode_ == 0) return RunStatus{Status::succeeded, std::nullopt, std::nullopt};
  if (stoppedByUser_) return RunStatus{Status::stopped, std::nullopt, std::nullopt};
  return RunStatus{Status::failed, exitCode_, streamError_};
}

// ---- What the views write ----

void RunTabModel::setSelectedDeviceID(std::optional<std::string> id) {
  if (id == selectedDeviceID_) return;
  selectedDeviceID_ = std::move(id);
  notify();
  notifyScan();
}

void RunTabModel::setPickedMode(RunMode mode) {
  if (mode == pickedMode_) return;
  pickedMode_ = mode;
  notify();
}

void RunTabModel::setPickedHz(int hz) {
  if (hz == pickedHz_) return;
  pickedHz_ = hz;
  notify();
}

void RunTabModel::setTokenPanelOpen(bool open) {
  if (open == tokenPanelOpen_) return;
  tokenPanelOpen_ = open;
  notify();
}

// ---- Appearance ----

void RunTabModel::onAppear() {
  if (appearing_) return;
  appearing_ = true;
  const bool following = activeJobID_.has_value();
  OffGuiRunner::shared().run<Restoration>(
      this, "restore",
      [services = services_, appID = appID_, following](std::stop_token) {
        Restoration found;
        if (!following) {
          found.live = services->runCoordinator->activeRun(appID);
          if (!found.live) found.lastRun = services->flutterRunner->state().lastRun(appID);
        }
        found.lastError = services->flutterRunner->state().lastError(appID);
        if (services->adbWatcher) found.hints = services->adbWatcher->currentDevices();
        if (services->usbmuxWatcher) {
          auto ios = services->usbmuxWatcher->currentDevices();
          found.hints.insert(found.hints.end(), ios.begin(), ios.end());
        }
        return found;
      },
      [this](Restoration found) {
        if (!activeJobID_) {
          if (found.live) {
            pickedMode_ = found.live->mode;
            selectedDeviceID_ = found.live->deviceID;
            attach(found.live->jobID, found.live->mode);
          } else if (found.lastRun) {
            pickedMode_ = found.lastRun->mode;
            lastRunDeviceID_ = found.lastRun->deviceId;
          }
        }
        lastError_ = std::move(found.lastError);
        restored_ = true;
        notify();
        seedDevices(found.hints);
        appearing_ = false;
        const bool fresh = lastDeviceFetchAt_ && !devices_.empty() &&
                           now() - *lastDeviceFetchAt_ < std::chrono::duration<double>(refetchAfterSeconds);
        if (!fresh) refreshDevices();
      });
}

// ---- Devices ----

void RunTabModel::refreshDevices() {
  if (devicesLoading_) {
    refreshQueued_ = true;
    return;
  }
  devicesLoading_ = true;
  refreshQueued_ = false;
  notify();
  fetchOnce();
}

void RunTabModel::fetchOnce() {
  const long long generation = ++fetchGeneration_;
  OffGuiRunner::shared().run<FlutterDevices::FetchResult>(
      this, "devices",
      [services = services_, path = appPath_](std::stop_token stop) {
        return FlutterDevices::fetch(*services->toolLocator, path, deviceFetchTimeout, stop);
      },
      [this, generation](FlutterDevices::FetchResult result) {
        if (!result.cancelled) {
          lastDeviceFetchAt_ = now();
          devicesFetchedOnce_ = true;
          devicesWarning_ = result.warning;
          applyFetchedDevices(result.devices, generation);
          if (!provisionalGeneration_.empty()) refreshQueued_ = true;
        }
        finishFetchLoop();
      });
}

void RunTabModel::finishFetchLoop() {
  if (refreshQueued_) {
    refreshQueued_ = false;
    notify();
    fetchOnce();
    return;
  }
  devicesLoading_ = false;
  notify();
}

void RunTabModel::applyFetchedDevices(const std::vector<FlutterDevice>& fetched, long long generation) {
  // Hot-plugged devices flutter has not listed yet stay for one more generation; they go first.
  const auto kept = FlutterDevices::mergeProvisional(fetched, devices_, provisionalGeneration_, generation).second;
  std::vector<FlutterDevice> merged;
  for (const auto& device : devices_) {
    if (kept.contains(device.id)) merged.push_back(device);
  }
  merged.insert(merged.end(), fetched.begin(), fetched.end());
  std::erase_if(provisionalGeneration_, [&](const auto& entry) { return !kept.contains(entry.first); });

  const auto previouslySeen = seenDeviceIDs_;
  seenDeviceIDs_.emplace();
  for (const auto& device : merged) seenDeviceIDs_->insert(device.id);
  if (previouslySeen) {
    std::vector<FlutterDevice> fresh;
    for (const auto& device : merged) {
      if (!previouslySeen->contains(device.id)) fresh.push_back(device);
    }
    if (!fresh.empty()) {
      const auto pick = FlutterDevices::preferred(fresh, preferredCategory_);
      justConnectedID_ = pick->id;
      if (noRunLive()) selectedDeviceID_ = pick->id;
    }
  }
  devices_ = FlutterDevices::bringToFront(std::move(merged), justConnectedID_);
  if (!devices_.empty() && !listsDevice(devices_, selectedDeviceID_)) {
    if (listsDevice(devices_, lastRunDeviceID_)) {
      selectedDeviceID_ = lastRunDeviceID_;
    } else {
      selectPreferred();
    }
  }
  notify();
  notifyScan();
}

void RunTabModel::selectPreferred() {
  const auto pick = FlutterDevices::preferred(devices_, preferredCategory_);
  selectedDeviceID_ = pick ? std::optional<std::string>(pick->id) : std::nullopt;
}

void RunTabModel::applyDeviceChange(const std::vector<RunDeviceHint>& added, const std::vector<std::string>& removed) {
  lastDeviceFetchAt_.reset();
  if (!removed.empty()) {
    const std::set<std::string> gone(removed.begin(), removed.end());
    std::erase_if(devices_, [&](const auto& device) { return gone.contains(device.id); });
    for (const auto& id : gone) {
      if (seenDeviceIDs_) seenDeviceIDs_->erase(id);
      provisionalGeneration_.erase(id);
    }
    if (justConnectedID_ && gone.contains(*justConnectedID_)) justConnectedID_.reset();
    if (selectedDeviceID_ && gone.contains(*selectedDeviceID_) && noRunLive()) selectPreferred();
  }
  for (const auto& hint : added) {
    if (listsDevice(devices_, hint.id)) continue;
    provisionalGeneration_[hint.id] = fetchGeneration_;
    if (seenDeviceIDs_) seenDeviceIDs_->insert(hint.id);
    justConnectedID_ = hint.id;
    if (noRunLive()) selectedDeviceID_ = hint.id;
    devices_.insert(devices_.begin(), FlutterDevice::fromHint(hint));
  }
  notify();
  notifyScan();
}

void RunTabModel::seedDevices(const std::vector<RunDeviceHint>& hints) {
  if (!devices_.empty() || hints.empty()) return;
  for (const auto& hint : hints) {
    if (listsDevice(devices_, hint.id)) continue;
    devices_.push_back(FlutterDevice::fromHint(hint));
    provisionalGeneration_[hint.id] = fetchGeneration_;
  }
  if (!selectedDeviceID_) {
    if (listsDevice(devices_, lastRunDeviceID_)) {
      selectedDeviceID_ = lastRunDeviceID_;
    } else {
      selectPreferred();
    }
  }
  notify();
  notifyScan();
}

void RunTabModel::adoptRun(const std::optional<std::string>& jobID) {
  if (!jobID || jobID == activeJobID_) return;
  OffGuiRunner::shared().run<std::optional<ActiveRun>>(
      this, "adopt:" + *jobID,
      [services = services_, appID = appID_](std::stop_token) { return services->runCoordinator->activeRun(appID); },
      [this, jobID = *jobID](std::optional<ActiveRun> live) {
        if (!live || live->jobID != jobID || activeJobID_ == jobID) return;
        pickedMode_ = live->mode;
        selectedDeviceID_ = live->deviceID;
        attach(live->jobID, live->mode);
      });
}

// ---- Run control ----

void RunTabModel::start(RunMode mode) {
  const auto device = selectedDevice();
  if (!device || isStarting_) return;
  isStarting_ = true;
  startingMode_ = mode;
  lastError_.reset();
  stoppedByUser_ = false;
  notify();
  // Only the run this tab shows is replaced; a live run started elsewhere and not adopted here
  // answers with the conflict, so nobody's run is stopped without being seen.
  OffGuiRunner::shared().run<Outcome>(
      this, "start",
      [services = services_, appID = appID_, path = appPath_, deviceID = device->id, mode, hz = pickedHz_,
       shown = activeJobID_](std::stop_token) {
        // The whole container stays while the coordinator works: it holds the runner by reference.
        const auto& coordinator = services->runCoordinator;
        return attempt([&] {
          const auto live = coordinator->activeRun(appID);
          const bool replace = live && shown && live->jobID == *shown;
          return coordinator->start(appID, path, deviceID, mode, hz, replace);
        });
      },
      [this, mode](Outcome outcome) {
        if (outcome.value) {
          attach(*outcome.value, mode);
        } else {
          services_->toasts->show(ToastTone::err, TW_L("Run failed to start", "Toast title"), outcome.error);
        }
        finishStarting();
      });
}

void RunTabModel::finishStarting() {
  isStarting_ = false;
  startingMode_.reset();
  notify();
}

void RunTabModel::stop() {
  if (!isLive() || isStopping_) return;
  stoppedByUser_ = true;
  isStopping_ = true;
  notify();
  OffGuiRunner::shared().run<Outcome>(
      this, "stop",
      [services = services_, appID = appID_](std::stop_token) {
        return attempt([&] {
          services->runCoordinator->stop(appID);
          return std::string();
        });
      },
      [this](Outcome outcome) {
        if (!outcome.value) {
          services_->toasts->show(ToastTone::err, TW_L("Stop failed", "Toast title"),
                                  TW_L("no live run for this app", "Toast detail"));
        }
        isStopping_ = false;
        notify();
      });
}

void RunTabModel::hot(bool restart) {
  if (!isLive() || effectiveMode() != RunMode::debug || hotInputPending_) return;
  hotInputPending_ = true;
  notify();
  OffGuiRunner::shared().run<Outcome>(
      this, "hot",
      [services = services_, appID = appID_, restart](std::stop_token) {
        return attempt([&] {
          services->runCoordinator->hot(appID, restart);
          return std::string();
        });
      },
      [this, restart](Outcome outcome) {
        if (!outcome.value) {
          services_->toasts->show(ToastTone::warn,
                                  restart ? TW_L("Hot restart rejected", "Toast title") : TW_L("Hot reload rejected", "Toast title"),
                                  TW_L("the run is no longer live", "Toast detail"));
        }
        hotInputPending_ = false;
        notify();
      });
}

void RunTabModel::dismissLastError() {
  OffGuiRunner::shared().post([services = services_, appID = appID_](std::stop_token) {
    services->runCoordinator->clearLastError(appID);
  });
  if (!lastError_) return;
  lastError_.reset();
  notify();
}

}  // namespace tw
