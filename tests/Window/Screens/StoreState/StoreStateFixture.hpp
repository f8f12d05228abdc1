// The Store tab model over faked store clients: caches and key flags in fields, the refresh flow
// a function the test sets, a clock the test moves, off-GUI work run at once or held in a list.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tidewell/Window/Screens/StoreState/StoreStateModel.hpp"

namespace tw::testing {

class StoreStateFixture {
 public:
  struct Toast {
    ToastTone tone;
    std::string title;
    std::optional<std::string> detail;
  };
  struct RefreshCall {
    Platform platform;
    bool force;
    bool debounce;
  };

  StoreStateFixture() {
    app_.id = "tide";
    app_.name = "Tide";
    app_.path = "/projects/tide";
    app_.androidApplicationId = "com.example.tide";
    app_.iosBundleId = "com.example.tide.ios";
    app_.platforms = {Platform::android, Platform::ios};
  }

  std::unique_ptr<StoreStateModel> make(Platform platform = Platform::android) {
    StoreStateModel::Deps deps;
    deps.playCached = [this](const std::string& pkg) -> std::optional<PlayState> {
      playReads_.push_back(pkg);
      return playCache_;
    };
    deps.serviceAccountAvailable = [this] { return serviceAccount_; };
    deps.ascCached = [this](const std::string& bundleId) -> std::optional<IosStoreState> {
      ascReads_.push_back(bundleId);
      return ascCache_;
    };
    deps.ascKeyPresent = [this] { return ascKey_; };
    deps.refresh = [this](const AppSummary&, const std::filesystem::path&, Platform platform, bool force,
                          bool debounce) {
      refreshes_.push_back({platform, force, debounce});
      if (failure_) throw std::runtime_error(*failure_);
      StoreStateRefreshFlow::Outcome outcome;
      outcome.platform = platform;
      outcome.debounced = debounced_;
      if (!debounced_) {
        if (platform == Platform::android) outcome.play = refreshedPlay_;
        if (platform == Platform::ios) outcome.ios = refreshedIos_;
      }
      return outcome;
    };
    deps.settings = [this] { return settings_; };
    deps.now = [this] { return now_; };
    deps.scannedApp = [this](const std::string& id) -> std::optional<AppSummary> {
      if (scanned_ && scanned_->id == id) return scanned_;
      return std::nullopt;
    };
    deps.toast = [this](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
      toasts_.push_back({tone, title, detail});
    };
    deps.offGui = [this](std::function<std::function<void()>(std::stop_token)> work) {
      auto job = [work = std::move(work)] {
        if (auto continuation = work(std::stop_token())) continuation();
      };
      if (hold_) held_.push_back(std::move(job)); else job();
    };
    return std::make_unique<StoreStateModel>(std::move(deps), app_, platform);
  }

  // Runs the held work, including what it queues, until none is left.
  void drain() {
    while (!held_.empty()) {
      auto job = std::move(held_.front());
      held_.pop_front();
      job();
    }
  }

  static Instant at(long long seconds) { return Instant(std::chrono::seconds(1'800'000'000 + seconds)); }

  static PlayState playState(std::optional<Instant> fetchedAt) {
    PlayState state;
    state.pkg = "com.example.tide";
    state.fetchedAt = fetchedAt;
    state.cachedFromDisk = true;
    return state;
  }
  static IosStoreState iosState(std::optional<Instant> fetchedAt) {
    IosStoreState state;
    state.bundleId = "com.example.tide.ios";
    state.appId = "123";
    state.fetchedAt = fetchedAt;
    return state;
  }

  AppSummary app_;
  std::optional<AppSummary> scanned_;
  std::optional<PlayState> playCache_;
  std::optional<IosStoreState> ascCache_;
  bool serviceAccount_ = true;
  bool ascKey_ = true;
  std::optional<PlayState> refreshedPlay_;
  std::optional<IosStoreState> refreshedIos_;
  bool debounced_ = false;
  std::optional<std::string> failure_;
  TWConfig::StoreState settings_;
  Instant now_ = at(0);
  bool hold_ = false;
  std::deque<std::function<void()>> held_;
  std::vector<std::string> playReads_;
  std::vector<std::string> ascReads_;
  std::vector<RefreshCall> refreshes_;
  std::vector<Toast> toasts_;
};

}  // namespace tw::testing
