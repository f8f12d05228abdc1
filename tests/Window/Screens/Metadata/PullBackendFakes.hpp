// Back ends of the two store pull models for tests: answers set per test, and a record of what
// the models asked.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Screens/Metadata/AscPullUIModel.hpp"
#include "Tidewell/Window/Screens/Metadata/PlayPullUIModel.hpp"

namespace tw::testing {

struct PullRecordedToasts final : ToastPresenter {
  void show(ToastTone tone, const std::string& title, const std::optional<std::string>& detail) override {
    std::lock_guard lock(mutex);
    shown.push_back({tone, title, detail.value_or("")});
  }
  struct Shown {
    ToastTone tone;
    std::string title;
    std::string detail;
  };
  std::mutex mutex;
  std::vector<Shown> shown;
};

struct AscBackendFake {
  std::optional<LockManager::LockInfo> holder;
  std::function<AscPullResult()> pullAnswer = [] { return AscPullResult{{"a", "b", "c"}, "snap1", "log1", {}, false, "editable"}; };
  std::function<AscPullOptions()> optionsAnswer = [] {
    return AscPullOptions{{"en-US"}, {"APP_IPHONE_67", "APP_IPAD_PRO_129"}, {"editable", "live"}, {}, 0};
  };
  std::function<std::string()> cachedAnswer = [] { return std::string("live"); };
  std::function<void()> restoreAnswer = [] {};
  Instant now = Instant{} + std::chrono::hours(1000);
  std::mutex specsMutex;
  std::vector<AscPullSpec> specs;
  std::atomic<int> optionReads{0}, clientAsks{0}, rescans{0};
  std::shared_ptr<PullRecordedToasts> toasts = std::make_shared<PullRecordedToasts>();

  AscPullUIModel::Backend backend() {
    AscPullUIModel::Backend b;
    b.currentApp = [](const AppSummary& app) { return app; };
    b.keyConfigured = [this] { ++clientAsks; return true; };
    b.cachedSource = [this](const std::string&) { return cachedAnswer(); };
    b.queueState = [](const std::string&) { return PullQueueState<AscPullJob>{}; };
    b.options = [this](const std::filesystem::path&, Instant) { ++optionReads; return optionsAnswer(); };
    b.refreshOptions = [this](const std::filesystem::path&) { return optionsAnswer(); };
    b.iosLockHolder = [this](const std::string&) { return holder; };
    b.pull = [this](const std::string&, const std::filesystem::path&, const AscPullSpec& spec, std::stop_token) {
      {
        std::lock_guard lock(specsMutex);
        specs.push_back(spec);
      }
      return pullAnswer();
    };
    b.restore = [this](const std::string&, const std::filesystem::path&, const std::string&) { restoreAnswer(); };
    b.readLog = [](const std::string& id) -> std::string {
      if (id == "missing") throw PullServiceError::fixed(PullServiceError::Case::logNotFound);
      return "log of " + id;
    };
    b.fullRescan = [this] { ++rescans; };
    b.isVisible = [] { return true; };
    b.now = [this] { return now; };
    b.toasts = toasts;
    return b;
  }
};

struct PlayBackendFake {
  std::optional<LockManager::LockInfo> holder;
  std::function<PlayPullResult()> pullAnswer = [] { return PlayPullResult{{"a", "b"}, "snap1", "log1", {}}; };
  std::function<PlayPullOptions()> optionsAnswer = [] { return PlayPullOptions{{"en-US"}, {}, {"title"}, {}, 0}; };
  std::function<std::string(const std::string&)> logAnswer = [](const std::string& id) { return "log of " + id; };
  std::mutex specsMutex;
  std::vector<PlayPullSpec> specs;
  std::atomic<int> optionReads{0};
  std::shared_ptr<PullRecordedToasts> toasts = std::make_shared<PullRecordedToasts>();

  PlayPullUIModel::Backend backend() {
    PlayPullUIModel::Backend b;
    b.currentApp = [](const AppSummary& app) { return app; };
    b.serviceAccountConfigured = [] { return true; };
    b.queueState = [](const std::string&) { return PullQueueState<PlayPullJob>{}; };
    b.options = [this](const std::filesystem::path&, Instant) { ++optionReads; return optionsAnswer(); };
    b.refreshOptions = [this](const std::filesystem::path&) { return optionsAnswer(); };
    b.androidLockHolder = [this](const std::string&) { return holder; };
    b.pull = [this](const std::string&, const std::filesystem::path&, const PlayPullSpec& spec, std::stop_token) {
      {
        std::lock_guard lock(specsMutex);
        specs.push_back(spec);
      }
      return pullAnswer();
    };
    b.restore = [](const std::string&, const std::filesystem::path&, const std::string&) {};
    b.readLog = [this](const std::string& id) { return logAnswer(id); };
    b.fullRescan = [] {};
    b.isVisible = [] { return true; };
    b.now = [] { return std::chrono::system_clock::now(); };
    b.toasts = toasts;
    return b;
  }
};

}  // namespace tw::testing
