// The Run tab model's App Check debug-token scan of the selected device's log.
#include <algorithm>

#include "TWDomain/Firebase/FirebaseService.hpp"
#include "TWExecution/AppCheckTokenScanner.hpp"
#include "TWExecution/JobManager.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Run/JobEventFollower.hpp"
#include "Tidewell/Window/Screens/Run/RunTabModel.hpp"

namespace tw {

bool RunTabModel::canScan() const {
  const auto device = selectedDevice();
  if (!device || scanInFlight_) return false;
  return device->category == FlutterDevice::Category::android || device->category == FlutterDevice::Category::ios;
}

AppCheckScanState RunTabModel::scanState() const {
  AppCheckScanState state;
  state.tokens = scanTokens_;
  state.logLines = scanLogLines_;
  state.errorMessage = scanErrorMessage_;
  state.firebaseProjectId = firebaseProjectId_;
  state.scannedDeviceName = scannedDeviceName_;
  if (const auto device = selectedDevice()) state.selectedDeviceName = device->name;
  state.done = scanDone_;
  state.inFlight = scanInFlight_;
  return state;
}

std::uint64_t RunTabModel::addScanObserver(std::function<void()> observer) {
  const std::uint64_t token = nextScanObserver_++;
  scanObservers_.emplace(token, std::move(observer));
  return token;
}

void RunTabModel::removeScanObserver(std::uint64_t token) { scanObservers_.erase(token); }

void RunTabModel::notifyScan() {
  // An observer may remove itself while being told.
  const auto observers = scanObservers_;
  for (const auto& [token, observer] : observers) {
    if (scanObservers_.contains(token) && observer) observer();
  }
}

void RunTabModel::startTokenScan() {
  const auto device = selectedDevice();
  if (!device || !canScan()) return;
  scannedDeviceName_ = device->name;
  AppCheckTokenScanner::DeviceKind kind = AppCheckTokenScanner::IosPhysical{};
  if (device->category == FlutterDevice::Category::android) {
    kind = AppCheckTokenScanner::AndroidSerial{device->id};
  } else if (device->emulator) {
    kind = AppCheckTokenScanner::IosSimulator{device->id};
  }
  tokenPanelOpen_ = true;
  scanTokens_.clear();
  scanLogLines_.clear();
  scanErrorMessage_.reset();
  scanDone_ = false;
  scanInFlight_ = true;
  scan_.reset();
  stopScanJob();
  notify();
  notifyScan();
  loadFirebaseProjectId();
  const std::uint64_t request = ++scanRequest_;
  OffGuiRunner::shared().run<std::string>(
      this, "scan",
      [kind, jobs = services_->jobs, locator = services_->toolLocator](std::stop_token) {
        return AppCheckTokenScanner::scan(kind, jobs, locator);
      },
      [this, request](std::string jobID) {
        if (request != scanRequest_ || !scanInFlight_) {
          // Closed or superseded while the scan was starting: it is not wanted any more.
          OffGuiRunner::shared().post([jobs = services_->jobs, jobID](std::stop_token) { jobs->cancel(jobID); });
          return;
        }
        scanJobID_ = jobID;
        followScanJob(jobID);
      });
}

void RunTabModel::followScanJob(const std::string& jobID) {
  scan_ = std::make_unique<JobEventFollower>(
      services_->jobs, jobID,
      [this](const JobEvent& event) {
        if (const auto* log = event.as<JobEvent::Log>()) {
          scanLogLines_.push_back(log->line);
        } else if (const auto* token = event.as<JobEvent::Token>()) {
          if (std::find(scanTokens_.begin(), scanTokens_.end(), token->token) != scanTokens_.end()) return;
          scanTokens_.push_back(token->token);
        } else if (const auto* error = event.as<JobEvent::Error>()) {
          scanErrorMessage_ = error->message;
        } else {
          return;
        }
        notify();
        notifyScan();
      },
      [this, jobID](bool) {
        scanDone_ = true;
        scanInFlight_ = false;
        if (scanJobID_ == jobID) scanJobID_.reset();
        notify();
        notifyScan();
      });
}

void RunTabModel::closeTokenPanel() {
  tokenPanelOpen_ = false;
  scan_.reset();
  scanInFlight_ = false;
  ++scanRequest_;
  stopScanJob();
  notify();
  notifyScan();
}

void RunTabModel::stopScanJob() {
  if (!scanJobID_) return;
  OffGuiRunner::shared().post([jobs = services_->jobs, jobID = *scanJobID_](std::stop_token) { jobs->cancel(jobID); });
  scanJobID_.reset();
}

void RunTabModel::loadFirebaseProjectId() {
  OffGuiRunner::shared().run<std::optional<std::string>>(
      this, "firebase",
      [path = appPath_](std::stop_token) -> std::optional<std::string> {
        try {
          auto id = FirebaseService::appState(path).firebaseProjectId;
          if (id && id->empty()) return std::nullopt;
          return id;
        } catch (const std::exception&) {
          return std::nullopt;
        }
      },
      [this](std::optional<std::string> id) {
        if (id == firebaseProjectId_) return;
        firebaseProjectId_ = std::move(id);
        notify();
        notifyScan();
      });
}

}  // namespace tw
