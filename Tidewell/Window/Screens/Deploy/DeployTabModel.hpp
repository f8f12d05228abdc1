#pragma once
// The state behind one app's Deploy tab: the platform shown and its Fastfile lanes, the deploy
// lock, the job the tab follows (started here or adopted from the lock), the finished and the
// inspected job, preflight, signing, dSYM prerequisites and the deploy records. Lives on the GUI
// thread; every read of files, locks and jobs goes through the window's off-GUI pool, and a result
// is applied only while the tab still shows the platform (or the job) it was read for.
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Deploy/DeployLane.hpp"
#include "TWDomain/StoreSync/DeployRecord.hpp"
#include "TWExecution/LockManager.hpp"
#include "Tidewell/Window/Kit/ConsoleLine.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabBackend.hpp"

class QTimer;

namespace tw {

class JobLogModel;

class DeployTabModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr int pollSeconds = 4;
  static constexpr int fullRefreshEvery = 5;
  static constexpr std::int64_t savedLogWindow = 1'000'000;
  static constexpr std::size_t recentLimit = 5;
  static constexpr std::size_t releasesLimit = 50;

  enum class Outcome { succeeded, cancelled, failed };

  // `platform` none: Android when the app has an Android side with fastlane, else iOS when it has
  // one, else Android.
  DeployTabModel(DeployTabBackend backend, AppSummary app, std::optional<Platform> platform = std::nullopt,
                 QObject* parent = nullptr);
  ~DeployTabModel() override;

  // ---- What the views read ----
  AppSummary app() const;
  Platform platform() const { return platform_; }
  const std::vector<std::string>& platformLanes() const { return platformLanes_; }
  bool lanesLoaded() const { return lanesLoaded_; }
  const std::optional<DeployLane>& pickedLane() const { return pickedLane_; }
  const std::optional<std::string>& activeJobId() const { return activeJobId_; }
  const std::optional<std::string>& activeDeployLane() const { return activeDeployLane_; }
  const std::optional<Platform>& activeDeployPlatform() const { return activeDeployPlatform_; }
  const std::optional<std::string>& finishedJobId() const { return finishedJobId_; }
  const std::optional<std::string>& finishedLane() const { return finishedLane_; }
  bool finishedBannerDismissed() const { return finishedBannerDismissed_; }
  const std::optional<std::string>& inspectedJobId() const { return inspectedJobId_; }
  const std::vector<ConsoleLine>& inspectedLines() const { return inspectedLines_; }
  const std::optional<std::string>& inspectedLoadedJobId() const { return inspectedLoadedJobId_; }
  const std::optional<LockManager::LockInfo>& lock() const { return lock_; }
  bool isLocked() const { return lock_.has_value(); }
  const std::optional<PreflightResult>& preflight() const { return preflight_; }
  bool preflightRunning() const { return preflightRunning_; }
  const std::vector<DeployRecord>& recent() const { return recent_; }
  const std::vector<DeployRecord>& releases() const { return releases_; }
  bool releasesLoaded() const { return releasesLoaded_; }
  const std::optional<DsymUploader::Prereqs>& dsymPrereqs() const { return dsymPrereqs_; }
  bool dsymUploading() const { return dsymUploading_; }
  const std::optional<SigningStatus>& androidSigning() const { return androidSigning_; }
  const std::optional<IosSetupReadiness>& iosReadiness() const { return iosReadiness_; }
  const std::optional<IosVersionAdvice::Result>& iosAdvice() const { return iosAdvice_; }
  bool polling() const { return poll_ != nullptr; }
  ToastPresenter* toasts() const { return backend_.toasts.get(); }
  const DeployTabBackend& backend() const { return backend_; }

  // The followed or just-finished job's stream, none before the first follow.
  JobLogModel* stream() const { return stream_.get(); }
  const std::vector<ConsoleLine>& streamLines() const;
  bool streamDone() const;
  std::optional<std::int32_t> streamExitCode() const;
  std::optional<std::string> streamErrorMessage() const;
  // A deploy of this tab is under way: a job followed whose stream has not ended.
  bool deployRunning() const { return activeJobId_ && !streamDone(); }

  // ---- Derived texts ----
  std::string lockHeldMessage() const;
  std::string dsymWaitMessage() const;
  bool signingChecked() const;
  bool signingWired() const;
  std::string signingSummary() const;
  // On iOS, signing wired but the Fastfile or the Gemfile is not.
  bool scaffoldNeedsAttention() const;

  // ---- Operations ----
  void switchPlatform(Platform platform);
  // A navigation request that names a lane: refuses with a toast, or opens the confirmation.
  void requestLane(const std::string& laneId);
  // A lane card's click.
  void openLane(const std::string& laneId);
  void setPickedLane(std::optional<DeployLane> lane);
  void setFinishedBannerDismissed(bool dismissed);

  // The tab came on screen / left it.
  void onAppear();
  void onDisappear();
  // Reads the lock, the records, the signing state and the lanes off the GUI thread; `done` runs
  // on the GUI thread once applied or dropped.
  void refresh(std::function<void()> done = {});
  // One beat of the poll: a refresh when the lock or the jobs folder changed, or when `full`.
  void pollTick(bool full, std::function<void()> done = {});
  void adoptLockHolder();

  void runPreflight();
  void rerunPreflight();

  // `done` hears none when the deploy started, else the reason it did not.
  void start(const DeployRequest& request, std::function<void(std::optional<std::string>)> done);
  void follow(const std::string& jobId, const std::string& lane, Platform platform);
  // Cancels `jobId` only while it is still the followed, running job.
  void cancelActiveJob(const std::string& jobId, std::function<void()> done = {});
  void toggleInspect(const std::string& jobId);
  void uploadDsyms();

  // ---- Rules ----
  static Outcome outcome(const std::optional<std::string>& errorMessage, std::optional<std::int32_t> exitCode);
  static std::string jobKindTitle(const std::optional<std::string>& lane);
  static std::string successDetail(Platform platform, const std::optional<std::string>& lane);
  static std::vector<DeployRecord> recentRecords(const std::vector<DeployRecord>& records, const std::string& appId,
                                                 const std::string& platformWord);
  struct LogLine {
    ConsoleLine::Kind kind;
    std::string text;
    bool operator==(const LogLine&) const = default;
  };
  static std::vector<LogLine> parseLogLines(const std::string& text);
  // "1 MB"-style sizes in decimal units.
  static std::string byteCount(std::int64_t bytes);
  static Platform lanePlatform(const std::string& laneId);
  static std::string platformWord(Platform platform);
  static std::string platformName(Platform platform);

 Q_SIGNALS:
  void changed();

 private:
  struct RefreshResult;
  void applyRefresh(RefreshResult result);
  void jobEnded();
  void streamChanged();
  void readLanes();
  void loadInspectedLog(const std::string& jobId);
  void toast(ToastTone tone, const std::string& title, const std::optional<std::string>& detail = std::nullopt);
  void notify() { Q_EMIT changed(); }
  template <class T>
  void assign(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    notify();
  }

  DeployTabBackend backend_;
  AppSummary initialApp_;
  Platform platform_ = Platform::android;
  std::vector<std::string> platformLanes_;
  bool lanesLoaded_ = false;
  std::optional<DeployLane> pickedLane_;
  std::optional<std::string> activeJobId_;
  std::optional<std::string> activeDeployLane_;
  std::optional<Platform> activeDeployPlatform_;
  std::optional<std::string> finishedJobId_;
  std::optional<std::string> finishedLane_;
  bool finishedBannerDismissed_ = false;
  std::optional<std::string> inspectedJobId_;
  std::vector<ConsoleLine> inspectedLines_;
  std::optional<std::string> inspectedLoadedJobId_;
  std::optional<LockManager::LockInfo> lock_;
  std::optional<PreflightResult> preflight_;
  bool preflightRunning_ = false;
  std::vector<DeployRecord> recent_;
  std::vector<DeployRecord> releases_;
  bool releasesLoaded_ = false;
  std::optional<DsymUploader::Prereqs> dsymPrereqs_;
  bool dsymUploading_ = false;
  std::optional<SigningStatus> androidSigning_;
  std::optional<IosSetupReadiness> iosReadiness_;
  std::optional<IosVersionAdvice::Result> iosAdvice_;
  std::unique_ptr<JobLogModel> stream_;
  std::optional<std::int64_t> lastJobsStamp_;
  std::vector<DeployRecord> appRecords_;
  QTimer* poll_ = nullptr;
  int pollTicks_ = 0;
  bool tickInFlight_ = false;
  std::uint64_t preflightTicket_ = 0;
  std::vector<std::function<void()>> refreshWaiters_;
};

}  // namespace tw
