#include "Tidewell/Window/Screens/Metadata/AscPullUIModel.hpp"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Metadata/PullModelSupport.hpp"

namespace tw {

AscPullUIModel::Backend AscPullUIModel::forServices(std::shared_ptr<AppServices> services) {
  Backend b;
  b.currentApp = [services](const AppSummary& initial) {
    if (const auto scan = services->scan()) {
      for (const AppSummary& app : scan->apps)
        if (app.id == initial.id) return app;
    }
    return initial;
  };
  b.keyConfigured = [services] { return services->ascClient && services->ascClient->isKeyConfigured(); };
  b.cachedSource = [services](const std::string& bundleId) {
    std::optional<IosStoreState> state;
    if (services->ascClient) state = services->ascClient->cachedState(bundleId);
    return PullPresets::defaultAscSource(state ? &*state : nullptr);
  };
  b.queueState = [services](const std::string& appId) { return services->ascPullService->queueState(appId); };
  b.options = [services](const std::filesystem::path& root, Instant now) {
    return services->ascPullService->options(root, now);
  };
  b.refreshOptions = [services](const std::filesystem::path& root) {
    return services->ascPullService->refreshOptions(root);
  };
  b.iosLockHolder = [services](const std::string& appId) -> std::optional<LockManager::LockInfo> {
    if (!services->locks) return std::nullopt;
    return services->locks->holder(appId, "ios");
  };
  b.pull = [services](const std::string& appId, const std::filesystem::path& root, const AscPullSpec& spec,
                      std::stop_token stop) {
    const auto lanes = services->projectLanes;
    const AscPullService::LaneRunner runner = [lanes, appId, stop](const AscPull::ApplyStep& step) {
      return lanes->withLane(ProjectLanes::Key{appId, ProjectLanes::Lane::content()}, ProjectLanes::contentTimeout,
                             step, stop);
    };
    return services->ascPullService->pull(appId, root, spec, std::chrono::system_clock::now(), runner, stop);
  };
  b.restore = [services](const std::string& appId, const std::filesystem::path& root, const std::string& snapshotID) {
    services->projectLanes->withLane(ProjectLanes::Key{appId, ProjectLanes::Lane::content()},
                                     ProjectLanes::contentTimeout, [&] {
                                       return BlockingIO::run([&] {
                                         return services->ascPullService->restoreSnapshot(appId, root, snapshotID);
                                       });
                                     });
  };
  b.readLog = [services](const std::string& logID) { return services->ascPullService->readLog(logID); };
  b.fullRescan = [services] { services->rescan(true); };
  b.isVisible = [] { return AppVisibility::shared().isVisible(); };
  b.now = [] { return std::chrono::system_clock::now(); };
  b.toasts = services->toasts;
  return b;
}

AscPullUIModel::AscPullUIModel(Backend backend, AppSummary initialApp, QObject* parent)
    : QObject(parent), backend_(std::move(backend)), initialApp_(std::move(initialApp)) {}

AscPullUIModel::AscPullUIModel(std::shared_ptr<AppServices> services, AppSummary initialApp, QObject* parent)
    : AscPullUIModel(forServices(std::move(services)), std::move(initialApp), parent) {}

AscPullUIModel::~AscPullUIModel() { OffGuiRunner::shared().cancel(this); }

template <class T>
void AscPullUIModel::set(T& field, T value) {
  if (field == value) return;
  field = std::move(value);
  Q_EMIT changed();
}

void AscPullUIModel::setOnFilesChanged(FilesChanged action) {
  onFilesChanged_ = std::move(action);
  Q_EMIT changed();
}

void AscPullUIModel::setBackfilledFields(std::function<std::vector<std::string>()> provider) {
  backfilledFields_ = std::move(provider);
  Q_EMIT changed();
}

AppSummary AscPullUIModel::app() const { return backend_.currentApp ? backend_.currentApp(initialApp_) : initialApp_; }

std::optional<Instant> AscPullUIModel::refreshAvailableAt() const {
  if (!optionsFetchedAt_ || !options_ || options_->rateLimitRemainingS < 1) return std::nullopt;
  return *optionsFetchedAt_ + std::chrono::seconds(options_->rateLimitRemainingS);
}

void AscPullUIModel::setSource(const std::string& source) {
  if (source == source_) return;
  source_ = source;
  sourceTouched_ = true;
  Q_EMIT changed();
}

std::string AscPullUIModel::sourceLabel(const std::string& source) {
  if (source == "live") return localized("live");
  if (source == "editable") return localized("editable");
  return source;
}

void AscPullUIModel::refreshAvailability(std::function<void()> done) {
  const AppSummary current = app();
  const bool ios = std::find(current.platforms.begin(), current.platforms.end(), Platform::ios) != current.platforms.end();
  if (!ios) {
    set(available_, false);
    if (done) done();
    return;
  }
  OffGuiRunner::shared().run<bool>(
      this, "availability",
      [configured = backend_.keyConfigured](std::stop_token) {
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

void AscPullUIModel::seedSource(std::function<void()> done) {
  if (sourceSeeded_ || sourceTouched_) {
    if (done) done();
    return;
  }
  sourceSeeded_ = true;
  Q_EMIT changed();
  const auto bundleId = app().iosBundleId;
  if (!bundleId || bundleId->empty()) {
    if (done) done();
    return;
  }
  OffGuiRunner::shared().run<std::string>(
      this, "seed",
      [cachedSource = backend_.cachedSource, bundle = *bundleId](std::stop_token) -> std::string {
        try {
          return cachedSource(bundle);
        } catch (...) {
          return "editable";
        }
      },
      [this, done = std::move(done)](std::string wanted) {
        // The user chose while the cached state was read: their choice stands.
        if (!sourceTouched_ && wanted != source_) {
          source_ = std::move(wanted);
          Q_EMIT changed();
        }
        if (done) done();
      });
}

void AscPullUIModel::startQueuePoll() {
  if (!queueTimer_) {
    queueTimer_ = new QTimer(this);
    queueTimer_->setInterval(pull_support::millis(queuePollInterval));
    connect(queueTimer_, &QTimer::timeout, this, &AscPullUIModel::pollQueueOnce);
  }
  queueTimer_->start();
  pollQueueOnce();
}

void AscPullUIModel::stopQueuePoll() {
  if (queueTimer_) queueTimer_->stop();
}

void AscPullUIModel::pollQueueOnce() {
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

void AscPullUIModel::loadOptions(std::function<void()> done) {
  const Instant now = backend_.now();
  if (optionsFetchedAt_ && options_ && now - *optionsFetchedAt_ < optionsReuse) {
    if (done) done();
    return;
  }
  set(optionsLoading_, !options_.has_value());
  OffGuiRunner::shared().run<pull_support::Attempt<AscPullOptions>>(
      this, "options",
      [read = backend_.options, root = std::filesystem::path(app().path), now](std::stop_token) {
        return pull_support::attempt<AscPullOptions>([&] { return read(root, now); });
      },
      [this, done = std::move(done)](pull_support::Attempt<AscPullOptions> answer) {
        set(options_, answer.value);
        set(optionsFetchedAt_, std::optional<Instant>(backend_.now()));
        set(optionsAttempted_, true);
        set(optionsLoading_, false);
        if (done) done();
      });
}

void AscPullUIModel::refreshOptions() {
  if (refreshing_) return;
  set(refreshing_, true);
  OffGuiRunner::shared().run<pull_support::Attempt<AscPullOptions>>(
      this, "refresh",
      [refresh = backend_.refreshOptions, root = std::filesystem::path(app().path)](std::stop_token) {
        return pull_support::attempt<AscPullOptions>([&] { return refresh(root); });
      },
      [this](pull_support::Attempt<AscPullOptions> answer) {
        if (answer.value) {
          set(options_, answer.value);
          set(optionsFetchedAt_, std::optional<Instant>(backend_.now()));
        } else if (backend_.toasts) {
          backend_.toasts->show(ToastTone::warn, localized("Refresh ASC options failed"), answer.error);
        }
        set(refreshing_, false);
      });
}

AscPullSpec AscPullUIModel::fullSpec(const std::string& locale, PullLocaleScope scope, const std::string& source) const {
  PlayPullLocales locales = scope == PullLocaleScope::current ? PlayPullLocales::list({locale}) : PlayPullLocales::all();
  return AscPullSpec::fullPull(source, std::move(locales),
                               options_ ? options_->deviceClasses : std::vector<std::string>{});
}

std::string AscPullUIModel::deployRunningMessage(const std::optional<std::string>& lane) {
  return "An iOS deploy (" + lane.value_or("?") + ") is running — pull after it finishes.";
}

void AscPullUIModel::pull(const AscPullSpec& spec, std::function<void()> onSuccess) {
  if (pulling_) return;
  set(pulling_, true);
  OffGuiRunner::shared().run<PullOutcome>(
      this, "pull", [this, current = app(), spec](std::stop_token stop) { return runPull(current, spec, stop); },
      [this, onSuccess = std::move(onSuccess)](PullOutcome outcome) mutable {
        finishPull(std::move(outcome), [this, onSuccess = std::move(onSuccess)](bool succeeded) {
          if (succeeded && onSuccess) onSuccess();
          set(pulling_, false);
        });
      });
}

void AscPullUIModel::pullField(const std::string& field, const std::string& locale) {
  if (fieldPulling_.count(field)) return;
  fieldPulling_.insert(field);
  Q_EMIT changed();
  OffGuiRunner::shared().run<PullOutcome>(
      this, "field:" + field,
      [this, current = app(), spec = AscPullSpec::forField(field, locale)](std::stop_token stop) {
        return runPull(current, spec, stop);
      },
      [this, field](PullOutcome outcome) {
        finishPull(std::move(outcome), [this, field](bool) {
          fieldPulling_.erase(field);
          Q_EMIT changed();
        });
      });
}

// Off the GUI thread; reads only the backend, which the model never changes.
AscPullUIModel::PullOutcome AscPullUIModel::runPull(const AppSummary& current, const AscPullSpec& spec,
                                                    std::stop_token stop) const {
  try {
    std::optional<LockManager::LockInfo> holder;
    try {
      holder = backend_.iosLockHolder(current.id);
    } catch (...) {
      // A lock that cannot be read counts as held, by an unknown lane.
      holder = LockManager::LockInfo{};
    }
    if (holder) return {std::nullopt, {deployRunningMessage(holder->lane), std::nullopt}};
    AscPullResult result = backend_.pull(current.id, std::filesystem::path(current.path), spec, stop);
    return {std::move(result), {}};
  } catch (const PullServiceError& error) {
    if (error.kind == PullServiceError::Case::pullFailed) return {std::nullopt, {error.message, error.logID}};
    return {std::nullopt, {pull_support::describe(std::current_exception(), "Pull failed"), std::nullopt}};
  } catch (...) {
    return {std::nullopt, {pull_support::describe(std::current_exception(), "Pull failed"), std::nullopt}};
  }
}

void AscPullUIModel::finishPull(PullOutcome outcome, std::function<void(bool)> then) {
  if (!outcome.result) {
    pushToast(std::move(outcome.failure));
    then(false);
    return;
  }
  set(optionsFetchedAt_, std::optional<Instant>());
  auto result = std::make_shared<AscPullResult>(std::move(*outcome.result));
  // The notes read what the reload found backfilled, so the notice follows the reload.
  afterFilesChanged(
      [this, result] {
        pushToast(PullToastItem::Success{result->snapshotID, static_cast<std::int64_t>(result->writtenFiles.size()),
                                         result->skippedTargets, successNote(*result)});
      },
      [then] { then(true); });
}

std::optional<std::string> AscPullUIModel::successNote(const AscPullResult& result) const {
  std::vector<std::string> notes;
  if (result.fallbackApplied) notes.push_back(localized(fallbackNote));
  const std::vector<std::string> backfilled = backfilledFields_ ? backfilledFields_() : std::vector<std::string>{};
  if (!backfilled.empty()) {
    std::string names;
    for (const auto& name : backfilled) names += (names.empty() ? "" : ", ") + name;
    notes.push_back(std::to_string(backfilled.size()) + localized(" backfilled from config: ") + names);
  }
  if (notes.empty()) return std::nullopt;
  std::string note;
  for (const auto& part : notes) note += (note.empty() ? "" : "; ") + part;
  return note;
}

// The owner reloads, `reloaded` runs, the portfolio is rescanned in full, then `then` runs.
void AscPullUIModel::afterFilesChanged(std::function<void()> reloaded, std::function<void()> then) {
  QPointer<AscPullUIModel> self(this);
  auto rescan = [self, reloaded = std::move(reloaded), then = std::move(then)] {
    if (!self) return;
    if (reloaded) reloaded();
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

void AscPullUIModel::restore(const std::string& snapshotID, std::int64_t toastID) {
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
          if (backend_.toasts) backend_.toasts->show(ToastTone::err, localized("Restore failed"), answer.error);
          set(restoring_, false);
          return;
        }
        dismissToast(toastID);
        set(optionsFetchedAt_, std::optional<Instant>());
        afterFilesChanged({}, [this] { set(restoring_, false); });
      });
}

void AscPullUIModel::viewLog(const std::string& logID) {
  OffGuiRunner::shared().run<pull_support::Attempt<std::string>>(
      this, "log",
      [readLog = backend_.readLog, logID](std::stop_token) {
        return pull_support::attempt<std::string>([&] { return readLog(logID); });
      },
      [this](pull_support::Attempt<std::string> answer) {
        if (answer.value) {
          set(logText_, answer.value);
        } else if (backend_.toasts) {
          backend_.toasts->show(ToastTone::err, localized("Could not read pull log"), answer.error);
        }
      });
}

void AscPullUIModel::closeLog() { set(logText_, std::optional<std::string>()); }

void AscPullUIModel::pushToast(PullToastItem::Kind kind) {
  const std::int64_t id = ++nextToastID_;
  const auto shownFor = pull_support::noticeLifetime(kind, successLifetime, failureLifetime);
  toasts_.push_back(PullToastItem{id, std::move(kind)});
  Q_EMIT changed();
  // The timer belongs to the model: closing the tab ends it.
  if (shownFor) QTimer::singleShot(pull_support::millis(*shownFor), this, [this, id] { dismissToast(id); });
}

void AscPullUIModel::dismissToast(std::int64_t id) {
  std::erase_if(toasts_, [id](const PullToastItem& item) { return item.id == id; });
  Q_EMIT changed();
}

}  // namespace tw
