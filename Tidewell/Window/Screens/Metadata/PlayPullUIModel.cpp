#include "Tidewell/Window/Screens/Metadata/PlayPullUIModel.hpp"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Metadata/PullModelSupport.hpp"

namespace tw {

PlayPullUIModel::Backend PlayPullUIModel::forServices(std::shared_ptr<AppServices> services) {
  Backend b;
  b.currentApp = [services](const AppSummary& initial) {
    if (const auto scan = services->scan()) {
      for (const AppSummary& app : scan->apps)
        if (app.id == initial.id) return app;
    }
    return initial;
  };
  b.serviceAccountConfigured = [services] { return services->playClient && services->playClient->isServiceAccountConfigured(); };
  b.queueState = [services](const std::string& appId) { return services->playPullService->queueState(appId); };
  b.options = [services](const std::filesystem::path& root, Instant now) {
    return services->playPullService->options(root, now);
  };
  b.refreshOptions = [services](const std::filesystem::path& root) {
    return services->playPullService->refreshOptions(root);
  };
  b.androidLockHolder = [services](const std::string& appId) -> std::optional<LockManager::LockInfo> {
    if (!services->locks) return std::nullopt;
    return services->locks->holder(appId, "android");
  };
  b.pull = [services](const std::string& appId, const std::filesystem::path& root, const PlayPullSpec& spec,
                      std::stop_token stop) {
    std::optional<std::string> keyPath;
    try {
      keyPath = services->configStore->ensureLoaded().resolvedServiceAccountJson();
    } catch (const std::exception&) {
      // The service says what is missing.
    }
    const auto lanes = services->projectLanes;
    const PlayPullService::LaneRunner runner = [lanes, appId, stop](const PlayPull::ApplyStep& step) {
      return lanes->withLane(ProjectLanes::Key{appId, ProjectLanes::Lane::content()}, ProjectLanes::contentTimeout,
                             step, stop);
    };
    return services->playPullService->pull(appId, root, spec, keyPath, std::chrono::system_clock::now(), runner, stop);
  };
  b.restore = [services](const std::string& appId, const std::filesystem::path& root, const std::string& snapshotID) {
    services->projectLanes->withLane(ProjectLanes::Key{appId, ProjectLanes::Lane::content()},
                                     ProjectLanes::contentTimeout, [&] {
                                       return BlockingIO::run([&] {
                                         return services->playPullService->restoreSnapshot(appId, root, snapshotID);
                                       });
                                     });
  };
  b.readLog = [services](const std::string& logID) { return services->playPullService->readLog(logID); };
  b.fullRescan = [services] { services->rescan(true); };
  b.isVisible = [] { return AppVisibility::shared().isVisible(); };
  b.now = [] { return std::chrono::system_clock::now(); };
  b.toasts = services->toasts;
  return b;
}

PlayPullUIModel::PlayPullUIModel(Backend backend, AppSummary initialApp, QObject* parent)
    : QObject(parent), backend_(std::move(backend)), initialApp_(std::move(initialApp)) {}

PlayPullUIModel::PlayPullUIModel(std::shared_ptr<AppServices> services, AppSummary initialApp, QObject* parent)
    : PlayPullUIModel(forServices(std::move(services)), std::move(initialApp), parent) {}

PlayPullUIModel::~PlayPullUIModel() { OffGuiRunner::shared().cancel(this); }

template <class T>
void PlayPullUIModel::set(T& field, T value) {
  if (field == value) return;
  field = std::move(value);
  Q_EMIT changed();
}

void PlayPullUIModel::setOnFilesChanged(FilesChanged action) {
  onFilesChanged_ = std::move(action);
  Q_EMIT changed();
}

AppSummary PlayPullUIModel::app() const { return backend_.currentApp ? backend_.currentApp(initialApp_) : initialApp_; }

std::optional<Instant> PlayPullUIModel::refreshAvailableAt() const {
  if (!optionsFetchedAt_ || !options_ || options_->rateLimitRemainingS <= 0) return std::nullopt;
  return *optionsFetchedAt_ + std::chrono::seconds(options_->rateLimitRemainingS);
}

void PlayPullUIModel::refreshAvailability(std::function<void()> done) {
  const AppSummary current = app();
  const bool android =
      std::find(current.platforms.begin(), current.platforms.end(), Platform::android) != current.platforms.end();
  if (!android) {
    set(available_, false);
    if (done) done();
    return;
  }
  OffGuiRunner::shared().run<bool>(
      this, "availability",
      [configured = backend_.serviceAccountConfigured](std::stop_token) {
        try {
          return configured();
        } catch (...) {
          return false;
        }
      },
      [this, done = std::move(done)](bool value) {
        set(available_, value);
        if (done) done();
      });
}

void PlayPullUIModel::startQueuePoll() {
  if (!queueTimer_) {
    queueTimer_ = new QTimer(this);
    queueTimer_->setInterval(pull_support::millis(queuePollInterval));
    connect(queueTimer_, &QTimer::timeout, this, &PlayPullUIModel::pollQueueOnce);
  }
  queueTimer_->start();
  pollQueueOnce();
}

void PlayPullUIModel::stopQueuePoll() {
  if (queueTimer_) queueTimer_->stop();
}

void PlayPullUIModel::pollQueueOnce() {
  // Hidden: no reads at all; the next tick after it shows again reads.
  if (backend_.isVisible && !backend_.isVisible()) return;
  OffGuiRunner::shared().run<std::optional<std::int64_t>>(
      this, "queue",
      [queueState = backend_.queueState, appId = app().id](std::stop_token) -> std::optional<std::int64_t> {
        try {
          const auto state = queueState(appId);
          return (state.inFlight ? 1 : 0) + static_cast<std::int64_t>(state.queued.size());
        } catch (...) {
          return std::nullopt;
        }
      },
      [this](std::optional<std::int64_t> total) {
        if (total) set(queueTotal_, *total);
      });
}

void PlayPullUIModel::loadOptions(std::function<void()> done) {
  const Instant now = backend_.now();
  if (optionsFetchedAt_ && options_ && now - *optionsFetchedAt_ < optionsReuse) {
    if (done) done();
    return;
  }
  set(optionsLoading_, !options_.has_value());
  OffGuiRunner::shared().run<pull_support::Attempt<PlayPullOptions>>(
      this, "options",
      [read = backend_.options, root = std::filesystem::path(app().path), now](std::stop_token) {
        return pull_support::attempt<PlayPullOptions>([&] { return read(root, now); });
      },
      [this, done = std::move(done)](pull_support::Attempt<PlayPullOptions> answer) {
        set(options_, answer.value);
        set(optionsFetchedAt_, std::optional<Instant>(backend_.now()));
        set(optionsLoading_, false);
        if (done) done();
      });
}

void PlayPullUIModel::refreshOptions() {
  if (refreshing_) return;
  set(refreshing_, true);
  OffGuiRunner::shared().run<pull_support::Attempt<PlayPullOptions>>(
      this, "refresh",
      [refresh = backend_.refreshOptions, root = std::filesystem::path(app().path)](std::stop_token) {
        return pull_support::attempt<PlayPullOptions>([&] { return refresh(root); });
      },
      [this](pull_support::Attempt<PlayPullOptions> answer) {
        if (answer.value) {
          set(options_, answer.value);
          set(optionsFetchedAt_, std::optional<Instant>(backend_.now()));
        } else if (backend_.toasts) {
          backend_.toasts->show(ToastTone::warn, "Refresh Play options failed", answer.error);
        }
        set(refreshing_, false);
      });
}

std::string PlayPullUIModel::deployRunningMessage(const std::optional<std::string>& lane) {
  return "An Android deploy (" + lane.value_or("?") + ") is running — pull after it finishes.";
}

void PlayPullUIModel::pull(const PlayPullSpec& spec, std::function<void()> onSuccess) {
  if (pulling_) return;
  set(pulling_, true);
  OffGuiRunner::shared().run<PullOutcome>(
      this, "pull", [this, current = app(), spec](std::stop_token stop) { return runPull(current, spec, stop); },
      [this, onSuccess = std::move(onSuccess)](PullOutcome outcome) mutable {
        finishPull(std::move(outcome), std::move(onSuccess));
      });
}

// Off the GUI thread; reads only the backend, which the model never changes.
PlayPullUIModel::PullOutcome PlayPullUIModel::runPull(const AppSummary& current, const PlayPullSpec& spec,
                                                      std::stop_token stop) const {
  try {
    std::optional<LockManager::LockInfo> holder;
    try {
      holder = backend_.androidLockHolder(current.id);
    } catch (...) {
      // A lock that cannot be read counts as held, by an unknown lane.
      holder = LockManager::LockInfo{};
    }
    if (holder) return {std::nullopt, {deployRunningMessage(holder->lane), std::nullopt}};
    PlayPullResult result = backend_.pull(current.id, std::filesystem::path(current.path), spec, stop);
    return {std::move(result), {}};
  } catch (const PullServiceError& error) {
    if (error.kind == PullServiceError::Case::pullFailed) return {std::nullopt, {error.message, error.logID}};
    return {std::nullopt, {pull_support::describe(std::current_exception(), "Pull failed"), std::nullopt}};
  } catch (...) {
    return {std::nullopt, {pull_support::describe(std::current_exception(), "Pull failed"), std::nullopt}};
  }
}

void PlayPullUIModel::finishPull(PullOutcome outcome, std::function<void()> onSuccess) {
  if (!outcome.result) {
    pushToast(std::move(outcome.failure));
    set(pulling_, false);
    return;
  }
  const PlayPullResult& result = *outcome.result;
  pushToast(PullToastItem::Success{result.snapshotID, static_cast<std::int64_t>(result.writtenFiles.size()),
                                   result.skippedTargets, std::nullopt});
  set(optionsFetchedAt_, std::optional<Instant>());
  afterFilesChanged([this, onSuccess = std::move(onSuccess)] {
    if (onSuccess) onSuccess();
    set(pulling_, false);
  });
}

// The owner reloads, then the portfolio is rescanned in full, then `then` runs.
void PlayPullUIModel::afterFilesChanged(std::function<void()> then) {
  QPointer<PlayPullUIModel> self(this);
  auto rescan = [self, then = std::move(then)] {
    if (!self) return;
    OffGuiRunner::shared().run<bool>(
        // A key per run: a pull and a restore, or two field pulls, may each wait for a rescan.
        self.data(), "rescan:" + std::to_string(++self->rescanRuns_),
        [rescan = self->backend_.fullRescan](std::stop_token) {
          try {
            if (rescan) rescan();
          } catch (...) {
            // The scan reports its own failures.
          }
          return true;
        },
        [then](bool) { then(); });
  };
  if (onFilesChanged_) {
    onFilesChanged_(std::move(rescan));
  } else {
    rescan();
  }
}

void PlayPullUIModel::restore(const std::string& snapshotID, std::int64_t toastID) {
  if (restoring_) return;
  set(restoring_, true);
  const AppSummary current = app();
  OffGuiRunner::shared().run<pull_support::Attempt<bool>>(
      this, "restore",
      [restoreSnapshot = backend_.restore, appId = current.id, root = std::filesystem::path(current.path),
       snapshotID](std::stop_token) {
        return pull_support::attempt<bool>([&] {
          restoreSnapshot(appId, root, snapshotID);
          return true;
        });
      },
      [this, toastID](pull_support::Attempt<bool> answer) {
        if (!answer.value) {
          if (backend_.toasts) backend_.toasts->show(ToastTone::err, "Restore failed", answer.error);
          set(restoring_, false);
          return;
        }
        dismissToast(toastID);
        set(optionsFetchedAt_, std::optional<Instant>());
        afterFilesChanged([this] { set(restoring_, false); });
      });
}

void PlayPullUIModel::viewLog(const std::string& logID) {
  OffGuiRunner::shared().run<pull_support::Attempt<std::string>>(
      this, "log",
      [readLog = backend_.readLog, logID](std::stop_token) {
        return pull_support::attempt<std::string>([&] { return readLog(logID); });
      },
      [this](pull_support::Attempt<std::string> answer) {
        if (answer.value) {
          set(logText_, answer.value);
        } else if (backend_.toasts) {
          backend_.toasts->show(ToastTone::err, "Could not read pull log", answer.error);
        }
      });
}

void PlayPullUIModel::closeLog() { set(logText_, std::optional<std::string>()); }

void PlayPullUIModel::pushToast(PullToastItem::Kind kind) {
  const std::int64_t id = ++nextToastID_;
  const auto shownFor = pull_support::noticeLifetime(kind, successLifetime, failureLifetime);
  toasts_.push_back(PullToastItem{id, std::move(kind)});
  Q_EMIT changed();
  // The timer belongs to the model: closing the tab ends it.
  if (shownFor) QTimer::singleShot(pull_support::millis(*shownFor), this, [this, id] { dismissToast(id); });
}

void PlayPullUIModel::dismissToast(std::int64_t id) {
  std::erase_if(toasts_, [id](const PullToastItem& item) { return item.id == id; });
  Q_EMIT changed();
}

}  // namespace tw
