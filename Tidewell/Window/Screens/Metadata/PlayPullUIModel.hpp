#pragma once
// The Google Play half of the Metadata tab's store pull: whether a pull is possible, the app's
// pull queue, what a pull can offer, starting a pull (refused under an Android deploy), undoing
// it from its notice and reading a failed pull's log. Lives on the GUI thread; every service call
// runs off it, and nothing arrives once the model is gone.
#include <QObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreSync/PlayPullService.hpp"
#include "TWExecution/LockManager.hpp"
#include "Tidewell/Window/Screens/Metadata/PullToastItem.hpp"

class QTimer;

namespace tw {

class AppServices;
class ToastPresenter;

class PlayPullUIModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds successLifetime{30};
  static constexpr std::chrono::seconds failureLifetime{60};
  static constexpr std::chrono::seconds optionsReuse{5};
  static constexpr std::chrono::seconds queuePollInterval{1};

  // What the model asks of the back end; each call but the clock, the app and visibility runs
  // off the GUI thread. `forServices` wires the container's services.
  struct Backend {
    std::function<AppSummary(const AppSummary& initial)> currentApp;
    std::function<bool()> serviceAccountConfigured;
    std::function<PullQueueState<PlayPullJob>(const std::string& appId)> queueState;
    std::function<PlayPullOptions(const std::filesystem::path& root, Instant now)> options;
    std::function<PlayPullOptions(const std::filesystem::path& root)> refreshOptions;
    std::function<std::optional<LockManager::LockInfo>(const std::string& appId)> androidLockHolder;
    std::function<PlayPullResult(const std::string& appId, const std::filesystem::path& root, const PlayPullSpec& spec,
                                 std::stop_token stop)>
        pull;
    std::function<void(const std::string& appId, const std::filesystem::path& root, const std::string& snapshotID)>
        restore;
    std::function<std::string(const std::string& logID)> readLog;
    std::function<void()> fullRescan;
    std::function<bool()> isVisible;
    std::function<Instant()> now;
    std::shared_ptr<ToastPresenter> toasts;
  };
  static Backend forServices(std::shared_ptr<AppServices> services);

  PlayPullUIModel(Backend backend, AppSummary initialApp, QObject* parent = nullptr);
  PlayPullUIModel(std::shared_ptr<AppServices> services, AppSummary initialApp, QObject* parent = nullptr);
  ~PlayPullUIModel() override;

  // Runs on the GUI thread after a pull or a restore changed the project's files; `done` when
  // the owner has reloaded.
  using FilesChanged = std::function<void(std::function<void()> done)>;
  void setOnFilesChanged(FilesChanged action);

  AppSummary app() const;
  bool available() const { return available_; }
  std::int64_t queueTotal() const { return queueTotal_; }
  const std::optional<PlayPullOptions>& options() const { return options_; }
  bool optionsLoading() const { return optionsLoading_; }
  bool pulling() const { return pulling_; }
  bool refreshing() const { return refreshing_; }
  bool restoring() const { return restoring_; }
  const std::vector<PullToastItem>& toasts() const { return toasts_; }
  const std::optional<std::string>& logText() const { return logText_; }
  std::int64_t nextToastID() const { return nextToastID_; }
  const std::optional<Instant>& optionsFetchedAt() const { return optionsFetchedAt_; }
  std::optional<Instant> refreshAvailableAt() const;

  void refreshAvailability(std::function<void()> done = {});
  // Keeps queueTotal current once a second while the application is visible.
  void startQueuePoll();
  void stopQueuePoll();
  void loadOptions(std::function<void()> done = {});
  void refreshOptions();
  void pull(const PlayPullSpec& spec, std::function<void()> onSuccess = {});
  void restore(const std::string& snapshotID, std::int64_t toastID);
  void viewLog(const std::string& logID);
  void closeLog();
  void dismissToast(std::int64_t id);

  static std::string deployRunningMessage(const std::optional<std::string>& lane);

 Q_SIGNALS:
  void changed();

 private:
  struct PullOutcome {
    std::optional<PlayPullResult> result;
    PullToastItem::Failure failure;
  };
  PullOutcome runPull(const AppSummary& app, const PlayPullSpec& spec, std::stop_token stop) const;
  void finishPull(PullOutcome outcome, std::function<void()> onSuccess);
  void afterFilesChanged(std::function<void()> then);
  void pushToast(PullToastItem::Kind kind);
  void pollQueueOnce();
  template <class T>
  void set(T& field, T value);

  Backend backend_;
  AppSummary initialApp_;
  FilesChanged onFilesChanged_;
  bool available_ = false;
  std::int64_t queueTotal_ = 0;
  std::optional<PlayPullOptions> options_;
  bool optionsLoading_ = false;
  bool pulling_ = false;
  bool refreshing_ = false;
  bool restoring_ = false;
  std::vector<PullToastItem> toasts_;
  std::optional<std::string> logText_;
  std::int64_t nextToastID_ = 0;
  std::optional<Instant> optionsFetchedAt_;
  QTimer* queueTimer_ = nullptr;
  std::uint64_t rescanRuns_ = 0;
};

}  // namespace tw
