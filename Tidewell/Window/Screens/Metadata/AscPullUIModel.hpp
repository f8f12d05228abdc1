#pragma once
// The App Store Connect half of the Metadata tab's store pull: whether a pull is possible, which
// App Store version a pull reads (seeded once from the cached store state, never over the user's
// choice), the app's pull queue, what a pull can offer, full and single-field pulls (refused under
// an iOS deploy), undoing a pull from its notice and reading a failed pull's log. Lives on the GUI
// thread; every service call runs off it, and nothing arrives once the model is gone.
#include <QObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreSync/AscPullService.hpp"
#include "TWExecution/LockManager.hpp"
#include "Tidewell/Window/Screens/Metadata/PullToastItem.hpp"

class QTimer;

namespace tw {

class AppServices;
class ToastPresenter;

class AscPullUIModel final : public QObject {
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
    std::function<bool()> keyConfigured;
    // The version a pull reads by default from the cached store state only: "live" when a
    // version is on sale, else "editable".
    std::function<std::string(const std::string& bundleId)> cachedSource;
    std::function<PullQueueState<AscPullJob>(const std::string& appId)> queueState;
    std::function<AscPullOptions(const std::filesystem::path& root, Instant now)> options;
    std::function<AscPullOptions(const std::filesystem::path& root)> refreshOptions;
    std::function<std::optional<LockManager::LockInfo>(const std::string& appId)> iosLockHolder;
    std::function<AscPullResult(const std::string& appId, const std::filesystem::path& root, const AscPullSpec& spec,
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

  AscPullUIModel(Backend backend, AppSummary initialApp, QObject* parent = nullptr);
  AscPullUIModel(std::shared_ptr<AppServices> services, AppSummary initialApp, QObject* parent = nullptr);
  ~AscPullUIModel() override;

  // Runs on the GUI thread after a pull or a restore changed the project's files; `done` when
  // the owner has reloaded.
  using FilesChanged = std::function<void(std::function<void()> done)>;
  void setOnFilesChanged(FilesChanged action);
  // The listing fields of the shown locale that are filled from config rather than the store.
  void setBackfilledFields(std::function<std::vector<std::string>()> provider);

  AppSummary app() const;
  bool available() const { return available_; }
  std::int64_t queueTotal() const { return queueTotal_; }
  const std::optional<AscPullOptions>& options() const { return options_; }
  bool optionsLoading() const { return optionsLoading_; }
  bool optionsAttempted() const { return optionsAttempted_; }
  bool pulling() const { return pulling_; }
  bool refreshing() const { return refreshing_; }
  bool restoring() const { return restoring_; }
  const std::vector<PullToastItem>& toasts() const { return toasts_; }
  const std::optional<std::string>& logText() const { return logText_; }
  const std::set<std::string>& fieldPulling() const { return fieldPulling_; }
  const std::string& source() const { return source_; }
  bool sourceTouched() const { return sourceTouched_; }
  bool sourceSeeded() const { return sourceSeeded_; }
  std::int64_t nextToastID() const { return nextToastID_; }
  const std::optional<Instant>& optionsFetchedAt() const { return optionsFetchedAt_; }
  std::optional<Instant> refreshAvailableAt() const;

  // Any change of the version to read counts as the user's choice; only the seeding undoes that.
  void setSource(const std::string& source);

  void refreshAvailability(std::function<void()> done = {});
  void seedSource(std::function<void()> done = {});
  // Keeps queueTotal current once a second while the application is visible.
  void startQueuePoll();
  void stopQueuePoll();
  void loadOptions(std::function<void()> done = {});
  void refreshOptions();
  AscPullSpec fullSpec(const std::string& locale, PullLocaleScope scope, const std::string& source) const;
  void pull(const AscPullSpec& spec, std::function<void()> onSuccess = {});
  void pullField(const std::string& field, const std::string& locale);
  void restore(const std::string& snapshotID, std::int64_t toastID);
  void viewLog(const std::string& logID);
  void closeLog();
  void dismissToast(std::int64_t id);

  // "live" and "editable" as words for people; any other source as it is.
  static std::string sourceLabel(const std::string& source);
  static std::string deployRunningMessage(const std::optional<std::string>& lane);
  static constexpr const char* fallbackNote = "editable version — no live version yet";

 Q_SIGNALS:
  void changed();

 private:
  struct PullOutcome {
    std::optional<AscPullResult> result;
    PullToastItem::Failure failure;
  };
  PullOutcome runPull(const AppSummary& app, const AscPullSpec& spec, std::stop_token stop) const;
  void finishPull(PullOutcome outcome, std::function<void(bool succeeded)> then);
  std::optional<std::string> successNote(const AscPullResult& result) const;
  void afterFilesChanged(std::function<void()> reloaded, std::function<void()> then);
  void pushToast(PullToastItem::Kind kind);
  void pollQueueOnce();
  template <class T>
  void set(T& field, T value);

  Backend backend_;
  AppSummary initialApp_;
  FilesChanged onFilesChanged_;
  std::function<std::vector<std::string>()> backfilledFields_;
  bool available_ = false;
  std::int64_t queueTotal_ = 0;
  std::optional<AscPullOptions> options_;
  bool optionsLoading_ = false;
  bool optionsAttempted_ = false;
  bool pulling_ = false;
  bool refreshing_ = false;
  bool restoring_ = false;
  std::vector<PullToastItem> toasts_;
  std::optional<std::string> logText_;
  std::set<std::string> fieldPulling_;
  std::string source_ = "editable";
  bool sourceTouched_ = false;
  bool sourceSeeded_ = false;
  std::int64_t nextToastID_ = 0;
  std::optional<Instant> optionsFetchedAt_;
  QTimer* queueTimer_ = nullptr;
  std::uint64_t rescanRuns_ = 0;
};

}  // namespace tw
