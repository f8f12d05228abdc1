#pragma once
// The one model of the self-update: which release is announced, whether it applies here, what the
// user is told and when, and the Update action that downloads, verifies and stages a release,
// then asks for a quit so the staged copy is installed and reopened.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TWDomain/Updates/AppUpdateInstaller.hpp"
#include "TWDomain/Updates/AppUpdateStore.hpp"
#include "TWDomain/Updates/UpdateFeed.hpp"

namespace tw {

// Lets through one progress pair per 10 per mille of a known total, and always the end; the
// transport may report every few bytes, and observers redraw on each pair.
class UpdateProgressThrottle {
 public:
  bool passes(std::int64_t received, std::int64_t expected);

 private:
  std::mutex lock_;
  std::int64_t lastPermille_ = -1;
};

class AppUpdater {
 public:
  using Time = std::chrono::system_clock::time_point;

  struct Phase {
    enum class Kind { idle, downloading, verifying, ready, failed };
    Kind kind = Kind::idle;
    std::int64_t received = 0;
    std::int64_t expected = 0;
    std::string text;  // the staged version (ready) or the failure text (failed)
    bool operator==(const Phase&) const = default;
  };

  struct Deps {
    InstalledVersion installed;
    std::shared_ptr<UpdateFeed> feed;
    std::shared_ptr<AppUpdateStore> store;
    std::shared_ptr<AppUpdateInstaller> installer;
    std::filesystem::path installRoot;
    std::function<Time()> now = [] { return std::chrono::system_clock::now(); };
    std::function<void(const std::string& title, const std::string& body)> notify;
    // Sets the relaunch-after-quit flag and asks the application to quit.
    std::function<void()> requestRelaunch;
    std::function<std::optional<AppUpdateInstaller::Identity>()> identity;
    std::array<long long, 3> systemVersion{0, 0, 0};
    std::vector<std::string> preferredLanguages{"en"};
    // Told after every change of the observed state.
    std::function<void()> onChange;
  };

  explicit AppUpdater(Deps deps);
  ~AppUpdater();
  AppUpdater(const AppUpdater&) = delete;
  AppUpdater& operator=(const AppUpdater&) = delete;

  // The launch step, once per process; `toast` shows the "Updated to" notice.
  void start(const std::function<void(const std::string& title)>& toast);
  // Takes one answer of the feed.
  void postUpdateNotice(const std::optional<UpdateRelease>& release);

  const InstalledVersion& installed() const { return deps_.installed; }
  std::optional<UpdateRelease> release() const;
  Phase phase() const;
  AppUpdateRecord record() const;
  bool isInstalling() const;
  std::optional<UpdateRelease> pendingRelease() const;
  std::optional<UpdateRelease> blockedRelease() const;
  bool shouldOffer() const;
  std::optional<std::string> releaseNotes() const;

  // Whether the window shows the update sheet; observers are told only on a change.
  bool sheetOpen() const;
  void setSheetOpen(bool open);

  void snooze();
  // The Update action; the download runs on a thread of the updater's own.
  void downloadAndStage();
  // Ends a running Update action; the phase returns to idle.
  void cancel();
  // Waits for a running Update action to end (tests and shutdown).
  void waitForInstall();
  // At every termination: puts a staged copy in place.
  void installStagedUpdate();

  static std::string failureText(const std::exception& error);

 private:
  std::optional<UpdateRelease> pendingLocked() const;
  std::optional<UpdateRelease> blockedLocked() const;
  void setPhase(Phase phase);
  void persist(const AppUpdateRecord& record);
  void runInstall(std::stop_token stop, UpdateRelease release, AppUpdateInstaller::Identity identity);
  void changed() const;

  Deps deps_;
  mutable std::mutex mutex_;
  std::optional<UpdateRelease> release_;
  Phase phase_;
  AppUpdateRecord record_;
  bool started_ = false;
  bool installing_ = false;
  bool sheetOpen_ = false;
  std::jthread installTask_;
};

std::string toString(AppUpdater::Phase::Kind kind);

}  // namespace tw
