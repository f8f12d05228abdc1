#include "Tidewell/Window/Screens/StoreState/StoreStateModel.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

namespace {

std::string describeFailure(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return localized("unknown error");
  }
}

}  // namespace

StoreStateModel::Deps StoreStateModel::liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui) {
  Deps deps;
  auto play = services->playClient;
  auto asc = services->ascClient;
  deps.playCached = [play](const std::string& pkg) { return play->cachedState(pkg); };
  deps.serviceAccountAvailable = [play] { return play->isServiceAccountConfigured(); };
  deps.ascCached = [asc](const std::string& bundleId) { return asc->cachedState(bundleId); };
  deps.ascKeyPresent = [asc] { return asc->isKeyConfigured(); };
  deps.refresh = [flow = services->storeStateRefresh](const AppSummary& app, const std::filesystem::path& folder,
                                                      Platform platform, bool force, bool debounce) {
    return flow->refresh(app, folder, platform, force, debounce);
  };
  std::weak_ptr<AppServices> weak = services;
  deps.settings = [weak] {
    const auto held = weak.lock();
    const auto config = held ? held->config() : std::nullopt;
    return config && config->storeState ? *config->storeState : TWConfig::StoreState();
  };
  deps.now = [] { return std::chrono::system_clock::now(); };
  deps.scannedApp = [weak](const std::string& id) -> std::optional<AppSummary> {
    const auto held = weak.lock();
    const auto scan = held ? held->scan() : std::nullopt;
    if (!scan) return std::nullopt;
    for (const auto& app : scan->apps)
      if (app.id == id) return app;
    return std::nullopt;
  };
  deps.toast = [toasts = services->toasts](ToastTone tone, const std::string& title,
                                          const std::optional<std::string>& detail) {
    if (toasts) toasts->show(tone, title, detail);
  };
  deps.offGui = std::move(offGui);
  return deps;
}

StoreStateModel::StoreStateModel(Deps deps, AppSummary initialApp, Platform platform)
    : deps_(std::move(deps)), initialApp_(std::move(initialApp)), platform_(platform) {}

StoreStateModel::~StoreStateModel() = default;

std::uint64_t StoreStateModel::addObserver(Observer observer) {
  const std::uint64_t token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void StoreStateModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

AppSummary StoreStateModel::app() const {
  if (deps_.scannedApp) {
    if (auto current = deps_.scannedApp(initialApp_.id)) return *current;
  }
  return initialApp_;
}

TWConfig::StoreState StoreStateModel::settings() const {
  return deps_.settings ? deps_.settings() : TWConfig::StoreState();
}

void StoreStateModel::setPlatform(Platform platform) {
  if (platform_ == platform) return;
  platform_ = platform;
  notify(Field::platform);
}

template <class Result>
void StoreStateModel::offGui(std::function<Result()> work, std::function<void(Result)> apply) {
  std::weak_ptr<int> life = life_;
  deps_.offGui([work = std::move(work), apply = std::move(apply), life](std::stop_token) -> std::function<void()> {
    auto result = std::make_shared<Result>(work());
    return [apply, life, result] {
      if (life.lock()) apply(std::move(*result));
    };
  });
}

// ---- Loading the caches ----

void StoreStateModel::loadPlay(bool autoRefresh, Done done) {
  const auto pkg = app().androidApplicationId;
  struct Read {
    bool present = false;
    std::optional<PlayState> cached;
  };
  offGui<Read>(
      [deps = deps_, pkg] {
        Read read;
        read.present = deps.serviceAccountAvailable();
        if (pkg) read.cached = deps.playCached(*pkg);
        return read;
      },
      [this, pkg, autoRefresh, done](Read read) {
        setFlag(serviceAccountPresent_, read.present, Field::serviceAccountPresent);
        if (!pkg) {
          if (done) done();
          return;
        }
        if (read.cached) {
          read.cached->serviceAccountAvailable = serviceAccountPresent_;
          setState(std::move(read.cached));
        } else {
          PlayState placeholder;
          placeholder.pkg = pkg;
          placeholder.serviceAccountAvailable = serviceAccountPresent_;
          if (!serviceAccountPresent_) placeholder.error = "no service account configured";
          setState(std::move(placeholder));
        }
        if (autoRefresh) {
          autoRefreshPlayIfStale(done);
        } else if (done) {
          done();
        }
      });
}

void StoreStateModel::loadIos(bool autoRefresh, Done done) {
  const auto bundleId = app().iosBundleId;
  struct Read {
    bool present = false;
    std::optional<IosStoreState> cached;
  };
  offGui<Read>(
      [deps = deps_, bundleId] {
        Read read;
        read.present = deps.ascKeyPresent();
        if (bundleId) read.cached = deps.ascCached(*bundleId);
        return read;
      },
      [this, bundleId, autoRefresh, done](Read read) {
        setFlag(ascKeyPresent_, read.present, Field::ascKeyPresent);
        if (!bundleId) {
          if (done) done();
          return;
        }
        if (read.cached) {
          read.cached->ascApiKeyAvailable = ascKeyPresent_;
          setIosState(std::move(read.cached));
        } else {
          setIosState(IosStoreState::placeholder(*bundleId, ascKeyPresent_));
        }
        if (autoRefresh) {
          autoRefreshIosIfStale(done);
        } else if (done) {
          done();
        }
      });
}

void StoreStateModel::fullReload(Done done) {
  loadPlay(false, [this, done] {
    loadIos(false, [this, done] {
      autoRefreshPlayIfStale([this, done] { autoRefreshIosIfStale(done); });
    });
  });
}

void StoreStateModel::reloadFromCache(const std::string& platform, Done done) {
  const AppSummary current = app();
  if (platform == "android" && current.androidApplicationId) {
    offGui<std::optional<PlayState>>([deps = deps_, pkg = *current.androidApplicationId] { return deps.playCached(pkg); },
                                     [this, done](std::optional<PlayState> cached) {
                                       if (cached) {
                                         cached->serviceAccountAvailable = serviceAccountPresent_;
                                         setState(std::move(cached));
                                       }
                                       if (done) done();
                                     });
    return;
  }
  if (platform == "ios" && current.iosBundleId) {
    offGui<std::optional<IosStoreState>>(
        [deps = deps_, bundleId = *current.iosBundleId] { return deps.ascCached(bundleId); },
        [this, done](std::optional<IosStoreState> cached) {
          if (cached) {
            cached->ascApiKeyAvailable = ascKeyPresent_;
            setIosState(std::move(cached));
          }
          if (done) done();
        });
    return;
  }
  if (done) done();
}

// ---- Automatic refresh ----

bool StoreStateModel::isStale(const std::optional<Instant>& fetchedAt, Instant now) const {
  if (!fetchedAt) return true;
  const auto minutes = std::clamp<std::int64_t>(settings().staleAfterMinutes, 1, 1440);
  return now - *fetchedAt > std::chrono::minutes(minutes);
}

void StoreStateModel::autoRefreshPlayIfStale(Done done) {
  const auto stop = [&done] {
    if (done) done();
  };
  if (!settings().autoRefresh || !serviceAccountPresent_ || !app().androidApplicationId) return stop();
  const Instant now = deps_.now();
  if (lastAutoRefreshPlay_ && now - *lastAutoRefreshPlay_ < autoRefreshGap) return stop();
  if (state_ && !isStale(state_->fetchedAt, now)) return stop();
  if (state_ && state_->error) return stop();
  lastAutoRefreshPlay_ = now;
  notify(Field::lastAutoRefreshPlay);
  refreshPlay(true, std::move(done));
}

void StoreStateModel::autoRefreshIosIfStale(Done done) {
  const auto stop = [&done] {
    if (done) done();
  };
  if (!settings().autoRefresh || !ascKeyPresent_ || !app().iosBundleId) return stop();
  const Instant now = deps_.now();
  if (lastAutoRefreshIos_ && now - *lastAutoRefreshIos_ < autoRefreshGap) return stop();
  if (iosState_ && !isStale(iosState_->fetchedAt, now)) return stop();
  if (iosState_ && iosState_->error) return stop();
  lastAutoRefreshIos_ = now;
  notify(Field::lastAutoRefreshIos);
  refreshIos(true, std::move(done));
}

void StoreStateModel::autoRefreshSelectedPlatform(Done done) {
  if (platform_ == Platform::ios) {
    autoRefreshIosIfStale(std::move(done));
  } else {
    autoRefreshPlayIfStale(std::move(done));
  }
}

// ---- Refreshing ----

namespace {

struct RefreshResult {
  std::optional<StoreStateRefreshFlow::Outcome> outcome;
  std::optional<std::string> failure;
  bool keyPresent = false;
};

}  // namespace

void StoreStateModel::refreshPlay(bool automatic, Done done) {
  const AppSummary current = app();
  if (!current.androidApplicationId || syncing_) {
    if (done) done();
    return;
  }
  setFlag(syncing_, true, Field::syncing);
  if (automatic) {
    setNote(playAutoRefreshNote_, autoRefreshNote(state_ ? state_->fetchedAt : std::nullopt, deps_.now()),
            Field::playAutoRefreshNote);
  }
  offGui<RefreshResult>(
      [deps = deps_, current, automatic] {
        RefreshResult result;
        try {
          result.outcome = deps.refresh(current, current.path, Platform::android, false, automatic);
        } catch (...) {
          result.failure = describeFailure(std::current_exception());
        }
        result.keyPresent = deps.serviceAccountAvailable();
        return result;
      },
      [this, done](RefreshResult result) {
        finishRefresh(Platform::android, std::move(result.outcome), std::move(result.failure), result.keyPresent);
        if (done) done();
      });
}

void StoreStateModel::refreshIos(bool automatic, Done done) {
  const AppSummary current = app();
  if (!current.iosBundleId || iosSyncing_) {
    if (done) done();
    return;
  }
  setFlag(iosSyncing_, true, Field::iosSyncing);
  if (automatic) {
    setNote(iosAutoRefreshNote_, autoRefreshNote(iosState_ ? iosState_->fetchedAt : std::nullopt, deps_.now()),
            Field::iosAutoRefreshNote);
  }
  offGui<RefreshResult>(
      [deps = deps_, current, automatic] {
        RefreshResult result;
        try {
          result.outcome = deps.refresh(current, current.path, Platform::ios, false, automatic);
        } catch (...) {
          result.failure = describeFailure(std::current_exception());
        }
        result.keyPresent = deps.ascKeyPresent();
        return result;
      },
      [this, done](RefreshResult result) {
        finishRefresh(Platform::ios, std::move(result.outcome), std::move(result.failure), result.keyPresent);
        if (done) done();
      });
}

void StoreStateModel::finishRefresh(Platform platform, std::optional<StoreStateRefreshFlow::Outcome> outcome,
                                    std::optional<std::string> failure, bool keyPresent) {
  const bool android = platform == Platform::android;
  if (outcome) {
    if (android && outcome->play) setState(outcome->play);
    if (!android && outcome->ios) setIosState(outcome->ios);
  } else if (failure && deps_.toast) {
    deps_.toast(ToastTone::err, android ? localized("Play sync failed") : localized("App Store Connect sync failed"),
                failure);
  }
  if (android) {
    setFlag(serviceAccountPresent_, keyPresent, Field::serviceAccountPresent);
    setFlag(syncing_, false, Field::syncing);
    setNote(playAutoRefreshNote_, std::nullopt, Field::playAutoRefreshNote);
  } else {
    setFlag(ascKeyPresent_, keyPresent, Field::ascKeyPresent);
    setFlag(iosSyncing_, false, Field::iosSyncing);
    setNote(iosAutoRefreshNote_, std::nullopt, Field::iosAutoRefreshNote);
  }
}

// ---- Replying ----

void StoreStateModel::openReply(const ReviewInfo& review) {
  ReplyRequest request;
  request.id = nextReply_++;
  request.reviewText = review.comment.value_or("");
  request.rating = review.starRating;
  request.reviewerName = review.authorName.value_or("");
  request.reviewId = review.reviewId;
  replyRequest_ = std::move(request);
  notify(Field::replyRequest);
}

void StoreStateModel::clearReply() {
  if (!replyRequest_) return;
  replyRequest_.reset();
  notify(Field::replyRequest);
}

// ---- Age texts ----

std::string StoreStateModel::compactAge(const std::optional<Instant>& fetchedAt, Instant now) {
  if (!fetchedAt) return TW_L("never", "Store cache age: never fetched");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *fetchedAt).count();
  if (seconds < 60) return TW_L("just now", "Store cache age");
  if (seconds / 60 <= 59) return localizedFormat("%lldm", {static_cast<long long>(seconds / 60)});
  if (seconds / 3600 <= 23) return localizedFormat("%lldh", {static_cast<long long>(seconds / 3600)});
  return localizedFormat("%lldd", {static_cast<long long>(seconds / 86400)});
}

std::string StoreStateModel::fetchedAgeText(const std::optional<Instant>& fetchedAt, Instant now) {
  if (!fetchedAt) return localized("never synced");
  if (now - *fetchedAt < std::chrono::seconds(60)) return localized("fetched just now");
  return localized("fetched ") + compactAge(fetchedAt, now) + localized(" ago");
}

std::string StoreStateModel::autoRefreshNote(const std::optional<Instant>& fetchedAt, Instant now) {
  if (!fetchedAt) return localized("refreshing (no cache yet)…");
  return localized("refreshing (cache ") + compactAge(fetchedAt, now) + localized(" old)…");
}

// ---- Fields ----

void StoreStateModel::setState(std::optional<PlayState> value) {
  if (state_ == value) return;
  state_ = std::move(value);
  notify(Field::state);
}

void StoreStateModel::setIosState(std::optional<IosStoreState> value) {
  if (iosState_ == value) return;
  iosState_ = std::move(value);
  notify(Field::iosState);
}

void StoreStateModel::setFlag(bool& slot, bool value, Field field) {
  if (slot == value) return;
  slot = value;
  notify(field);
}

void StoreStateModel::setNote(std::optional<std::string>& slot, std::optional<std::string> value, Field field) {
  if (slot == value) return;
  slot = std::move(value);
  notify(field);
}

void StoreStateModel::notify(Field field) {
  // An observer may add or remove observers (a view replaced by its successor): each is looked up
  // again before it is called, so a removed one is never called.
  std::vector<std::uint64_t> tokens;
  for (const auto& [token, observer] : observers_) tokens.push_back(token);
  for (const std::uint64_t token : tokens) {
    auto found = observers_.find(token);
    if (found == observers_.end()) continue;
    const Observer observer = found->second;
    observer(field);
  }
}

}  // namespace tw
