#include "Tidewell/Window/Screens/StoreSetup/FirebaseModalModel.hpp"

#include <algorithm>
#include <exception>
#include <mutex>

#include "TWCore/Localization.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWExecution/LockManager.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

// One run: the message of its last error event, and whether the sheet still watches it.
struct FirebaseModalModel::FailureBox {
  std::mutex lock;
  std::optional<std::string> message;
  bool detached = false;  // the sheet stopped watching
  std::vector<JobEvent> pending;  // not yet on the GUI thread
  bool scheduled = false;         // a hop to the GUI thread is on its way
};

FirebaseModalBackend FirebaseModalBackend::over(const std::shared_ptr<AppServices>& services) {
  FirebaseModalBackend backend;
  backend.appState = [](const std::filesystem::path& dir) { return FirebaseService::appState(dir); };
  backend.cliStatus = [service = services->firebaseService] { return service->cliStatus(); };
  backend.listProjects = [service = services->firebaseService] { return service->listProjects(); };
  backend.listAnalyticsAccounts = [service = services->firebaseService] { return service->listAnalyticsAccounts(); };
  backend.deployRunning = [locks = services->locks](const std::string& appID, const std::string& platform) {
    return locks && locks->holder(appID, platform).has_value();
  };
  backend.withTreeLane = [lanes = services->projectLanes](const std::string& appID, std::chrono::milliseconds timeout,
                                                           const std::function<void()>& body, std::stop_token stop) {
    lanes->withLane({appID, ProjectLanes::Lane::tree()}, timeout, body, std::move(stop));
  };
  backend.provision = [runner = services->flutterfireRunner](const FlutterfireRunner::Request& request,
                                                             const Emit& emit, std::stop_token stop) {
    runner->run(request, emit, std::move(stop));
  };
  backend.reactivate = [runner = services->flutterfireRunner](const Emit& emit, std::stop_token stop) {
    runner->reactivate(emit, std::move(stop));
  };
  backend.create = [runner = services->firebaseCreateRunner](const FirebaseCreateRunner::Request& request,
                                                             const Emit& emit, std::stop_token stop) {
    return runner->run(request, emit, std::move(stop));
  };
  backend.toast = [toasts = services->toasts](ToastTone tone, const std::string& title,
                                              const std::optional<std::string>& detail) {
    if (toasts) toasts->show(tone, title, detail);
  };
  return backend;
}

std::shared_ptr<FirebaseModalModel> FirebaseModalModel::make(FirebaseModalBackend backend, AppSummary app) {
  return std::make_shared<FirebaseModalModel>(std::move(backend), std::move(app));
}

FirebaseModalModel::FirebaseModalModel(FirebaseModalBackend backend, AppSummary app)
    : backend_(std::move(backend)), app_(std::move(app)) {}

std::uint64_t FirebaseModalModel::addObserver(Observer observer) {
  const auto token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void FirebaseModalModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void FirebaseModalModel::notify(Field field) {
  // A copy: an observer may remove itself.
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer(field);
}

void FirebaseModalModel::setMode(Mode mode) { assign(mode_, mode, Field::mode); }
void FirebaseModalModel::setTerminalError(std::optional<std::string> error) {
  assign(terminalError_, std::move(error), Field::terminalError);
}
void FirebaseModalModel::setSelectedProjectID(std::string id) { assign(selectedProjectID_, std::move(id), Field::choices); }
void FirebaseModalModel::setPlatformAndroid(bool on) { assign(platformAndroid_, on, Field::choices); }
void FirebaseModalModel::setPlatformIos(bool on) { assign(platformIos_, on, Field::choices); }
void FirebaseModalModel::setWirePubspec(bool on) { assign(wirePubspec_, on, Field::choices); }
void FirebaseModalModel::setWireMainDart(bool on) { assign(wireMainDart_, on, Field::choices); }
void FirebaseModalModel::setNewProjectID(std::string id) { assign(newProjectID_, std::move(id), Field::choices); }
void FirebaseModalModel::setNewDisplayName(std::string name) { assign(newDisplayName_, std::move(name), Field::choices); }
void FirebaseModalModel::setAddAnalytics(bool on) { assign(addAnalytics_, on, Field::choices); }
void FirebaseModalModel::setAnalyticsAccountID(std::string id) {
  assign(analyticsAccountID_, std::move(id), Field::choices);
}

// ---- Loading ----

void FirebaseModalModel::load() {
  std::weak_ptr<FirebaseModalModel> weak = weak_from_this();
  const std::filesystem::path dir(app_.path);
  // The wiring is a file read: off the GUI thread, and it presets the choices before anything else lands.
  backend_.background([weak, dir, backend = backend_](std::stop_token) {
    auto state = backend.appState(dir);
    backend.toMain([weak, state = std::move(state)] {
      auto self = weak.lock();
      if (!self) return;
      self->assign(self->state_, std::optional<FirebaseStateResponse>(state), Field::state);
      if (state.firebaseProjectId) self->setSelectedProjectID(*state.firebaseProjectId);
      const auto has = [&](const char* name) {
        return std::find(state.platforms.begin(), state.platforms.end(), name) != state.platforms.end();
      };
      self->setPlatformAndroid(has("android"));
      self->setPlatformIos(has("ios"));
    });
    backend.background([weak, backend](std::stop_token) {
      auto projects = backend.listProjects();
      backend.toMain([weak, projects = std::move(projects)] {
        auto self = weak.lock();
        if (!self) return;
        if (self->cliStatus_)
          self->assign(self->projects_, std::optional<FirebaseProjectsResponse>(projects), Field::projects);
        else
          self->pendingProjects_ = projects;
      });
    });
    auto status = backend.cliStatus();
    backend.toMain([weak, status = std::move(status)] {
      auto self = weak.lock();
      if (!self) return;
      self->cliStatus_ = status;
      self->notify(Field::cliStatus);
      if (auto pending = std::exchange(self->pendingProjects_, std::nullopt))
        self->assign(self->projects_, std::optional<FirebaseProjectsResponse>(std::move(*pending)), Field::projects);
    });
  });
}

void FirebaseModalModel::loadAccounts(bool force) {
  if ((accounts_ || accountsLoading_) && !force) return;
  if (force) assign(accounts_, std::optional<AnalyticsAccountsResponse>(), Field::accounts);
  accountsLoading_ = true;
  std::weak_ptr<FirebaseModalModel> weak = weak_from_this();
  backend_.background([weak, backend = backend_](std::stop_token) {
    auto accounts = backend.listAnalyticsAccounts();
    backend.toMain([weak, accounts = std::move(accounts)] {
      auto self = weak.lock();
      if (!self) return;
      self->accountsLoading_ = false;
      self->assign(self->accounts_, std::optional<AnalyticsAccountsResponse>(accounts), Field::accounts);
    });
  });
}

// ---- Runs ----

void FirebaseModalModel::appendLog(std::string line) {
  runLog_.push_back(std::move(line));
  notify(Field::runLog);
}

void FirebaseModalModel::apply(const JobEvent& event) {
  if (const auto* log = event.as<JobEvent::Log>()) {
    appendLog(log->line);
  } else if (const auto* status = event.as<JobEvent::Status>()) {
    assign(currentPhase_, status->phase, Field::currentPhase);
    appendLog("▸ " + status->phase);
  } else if (event.as<JobEvent::Done>()) {
    assign(finished_, true, Field::finished);
    assign(running_, false, Field::running);
  } else if (const auto* error = event.as<JobEvent::Error>()) {
    assign(terminalError_, std::optional<std::string>(error->message), Field::terminalError);
    assign(running_, false, Field::running);
  }
}

// Applies a run's events while the sheet watches it; after "Stop watching" they only feed the
// announcement of the run's end. Events wait in the box and reach the GUI thread in batches, in
// order: a flood of output costs one hop per turn of the GUI thread, not one per line.
FirebaseModalBackend::Emit FirebaseModalModel::forwardEvents(const std::shared_ptr<FailureBox>& box) {
  return [weak = weak_from_this(), toMain = backend_.toMain, box](JobEvent event) {
    {
      std::lock_guard hold(box->lock);
      if (const auto* error = event.as<JobEvent::Error>()) box->message = error->message;
      if (box->detached) return;
      box->pending.push_back(std::move(event));
      if (box->scheduled) return;
      box->scheduled = true;
    }
    toMain([weak, box] {
      std::vector<JobEvent> events;
      {
        std::lock_guard hold(box->lock);
        events.swap(box->pending);
        box->scheduled = false;
        if (box->detached) return;
      }
      if (auto self = weak.lock()) self->applyAll(events);
    });
  };
}

// Consecutive log lines land as one change of the log.
void FirebaseModalModel::applyAll(const std::vector<JobEvent>& events) {
  bool appended = false;
  for (const auto& event : events) {
    if (const auto* log = event.as<JobEvent::Log>()) {
      runLog_.push_back(log->line);
      appended = true;
      continue;
    }
    if (appended) notify(Field::runLog);
    appended = false;
    apply(event);
  }
  if (appended) notify(Field::runLog);
}

std::shared_ptr<FirebaseModalModel::FailureBox> FirebaseModalModel::startWatching(bool clearLog) {
  setMode(Mode::run);
  assign(running_, true, Field::running);
  setTerminalError(std::nullopt);
  assign(finished_, false, Field::finished);
  if (clearLog) assign(runLog_, {}, Field::runLog);
  runTask_ = std::make_shared<FailureBox>();
  return runTask_;
}

bool FirebaseModalModel::shownBySheet(const std::shared_ptr<FirebaseModalModel>& self,
                                      const std::shared_ptr<FailureBox>& box) {
  std::lock_guard hold(box->lock);
  return self && !box->detached;
}

std::optional<std::string> FirebaseModalModel::failureOf(const std::shared_ptr<FailureBox>& box) {
  std::lock_guard hold(box->lock);
  return box->message;
}

void FirebaseModalModel::provision(const std::string& projectID, bool keepLog) {
  std::vector<std::string> requested;
  if (platformAndroid_) requested.emplace_back("android");
  if (platformIos_) requested.emplace_back("ios");
  const auto available = state_ ? state_->platforms : requested;
  std::vector<std::string> platforms;
  try {
    platforms = FirebaseService::resolvePlatforms(requested, available);
  } catch (const std::exception& error) {
    setTerminalError(std::string(error.what()));
    setMode(Mode::run);
    return;
  }
  if (running_) return;
  for (const char* platform : {"android", "ios"}) {
    if (backend_.deployRunning && backend_.deployRunning(app_.id, platform)) {
      setTerminalError(localized("A ") + platform +
                       localized(" deploy is running — provisioning would rewrite pubspec.yaml / main.dart mid-build. "
                                 "Try again when it finishes."));
      setMode(Mode::run);
      return;
    }
  }
  auto box = startWatching(!keepLog);
  FlutterfireRunner::Request request{app_.path, projectID, platforms, wirePubspec_, wireMainDart_};
  backend_.background([weak = weak_from_this(), backend = backend_, appID = app_.id, name = app_.name, request, box,
                       emit = forwardEvents(box)](std::stop_token stop) {
    std::optional<std::string> laneError;
    try {
      backend.withTreeLane(
          appID, laneTimeout,
          [&] {
            try {
              backend.provision(request, emit, stop);
            } catch (const FlutterfireRunner::Cancelled&) {
              // Already reported as the error event "cancelled".
            }
          },
          stop);
    } catch (const std::exception& error) {
      laneError = error.what();
    }
    backend.toMain([weak, backend, name, box, laneError] {
      auto self = weak.lock();
      const std::string failedTitle = localized("Firebase provisioning failed — ") + name;
      if (shownBySheet(self, box)) {
        if (laneError && self->running_) {
          self->setTerminalError(laneError);
          self->assign(self->running_, false, Field::running);
        }
        return;
      }
      if (auto failure = laneError ? laneError : failureOf(box))
        backend.toast(ToastTone::err, failedTitle, failure);
      else
        backend.toast(ToastTone::ok, localized("Firebase provisioned — ") + name, std::nullopt);
    });
  });
}

void FirebaseModalModel::createProject() {
  const std::optional<std::string> account =
      analyticsAccountID_.empty() ? std::nullopt : std::optional<std::string>(analyticsAccountID_);
  try {
    FirebaseService::validateCreate(newProjectID_, newDisplayName_, addAnalytics_, account);
  } catch (const std::exception& error) {
    setTerminalError(std::string(error.what()));
    return;
  }
  if (running_) return;
  auto box = startWatching(true);
  assign(creatingProject_, true, Field::creatingProject);
  FirebaseCreateRunner::Request request{newProjectID_, newDisplayName_, createLocation, addAnalytics_, account};
  backend_.background([weak = weak_from_this(), backend = backend_, name = app_.name, request, box,
                       emit = forwardEvents(box)](std::stop_token stop) {
    std::optional<std::string> created;
    try {
      created = backend.create(request, emit, stop);
    } catch (const FirebaseCreateRunner::Cancelled&) {
      return;  // the application is quitting
    }
    backend.toMain([weak, backend, name, box, created] {
      auto self = weak.lock();
      if (shownBySheet(self, box)) {
        self->finishCreate(created);
        return;
      }
      // Nobody watches any more: say how it ended, and provision nothing.
      if (created)
        backend.toast(ToastTone::ok, localized("Firebase project created — ") + *created,
                      localized("Reopen Firebase and run Provision once the project exists."));
      else
        backend.toast(ToastTone::err, localized("Firebase project creation failed — ") + name, failureOf(box));
    });
  });
}

void FirebaseModalModel::finishCreate(const std::optional<std::string>& projectID) {
  assign(creatingProject_, false, Field::creatingProject);
  if (!projectID) return;
  appendLog("— provisioning " + *projectID + " into the app —");
  provision(*projectID, true);
}

void FirebaseModalModel::reactivateFlutterfire() {
  if (running_) return;
  auto box = startWatching(true);
  backend_.background([weak = weak_from_this(), backend = backend_, box, emit = forwardEvents(box)](std::stop_token stop) {
    try {
      backend.reactivate(emit, stop);
    } catch (const FlutterfireRunner::Cancelled&) {
      return;
    }
    backend.toMain([weak, backend, box] {
      if (shownBySheet(weak.lock(), box)) return;
      if (auto failure = failureOf(box))
        backend.toast(ToastTone::err, localized("flutterfire re-activation failed"), failure);
      else
        backend.toast(ToastTone::ok, localized("flutterfire re-activated"), std::nullopt);
    });
  });
}

// The sheet lets go of the run; the run goes on, and its end is announced by toast.
void FirebaseModalModel::stopWatching() {
  if (runTask_) {
    std::lock_guard hold(runTask_->lock);
    runTask_->detached = true;
  }
  runTask_.reset();
  assign(running_, false, Field::running);
  appendLog("— stopped watching; the CLI keeps running to completion in the background —");
  if (creatingProject_) {
    assign(creatingProject_, false, Field::creatingProject);
    backend_.toast(ToastTone::warn, localized("Firebase project creation continues — provisioning skipped"),
                   localized("Reopen Firebase and run Provision once the project exists."));
  }
}

}  // namespace tw
