#pragma once
// The model behind one app's Run tab: the device list (fetched, hot-plugged, provisional), the
// run it follows with its console and slow frames, run control, and the App Check token scan.
// Lives on the GUI thread and outlives the tab's views; every blocking call (flutter devices, the
// run coordinator, the run-state file) goes through the window's pool.
#include <QObject>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWCore/AppEvent.hpp"
#include "TWExecution/FlutterDevices.hpp"
#include "TWExecution/RunStateStore.hpp"
#include "Tidewell/Window/Kit/ConsoleLineBatcher.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppCheckScan.hpp"

namespace tw {

class AppServices;
class JobEventFollower;
struct AppSummary;

class RunTabModel final : public QObject, public AppCheckScanSource {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds flushDelay{40};
  static constexpr std::size_t lineLimit = ConsoleLineBatcher::defaultLimit;
  static constexpr std::size_t frameCap = 5000;
  static constexpr double refetchAfterSeconds = 30;
  static constexpr double deviceFetchTimeout = 60;
  static constexpr std::chrono::milliseconds frameWindow{150};

  enum class Status { idle, running, succeeded, stopped, failed };
  struct RunStatus {
    Status status = Status::idle;
    std::optional<std::int32_t> exitCode;  // failed only
    std::optional<std::string> error;      // failed only
    bool operator==(const RunStatus&) const = default;
  };

  // `scheduler` runs the delayed console flushes on the GUI thread.
  RunTabModel(std::shared_ptr<AppServices> services, const AppSummary& app, WindowScheduler scheduler,
              QObject* parent = nullptr);
  ~RunTabModel() override;

  const std::string& appID() const { return appID_; }
  const std::string& appPath() const { return appPath_; }
  std::optional<FlutterDevice::Category> preferredCategory() const { return preferredCategory_; }

  // Devices.
  const std::vector<FlutterDevice>& devices() const { return devices_; }
  const std::optional<std::string>& devicesWarning() const { return devicesWarning_; }
  bool devicesLoading() const { return devicesLoading_; }
  bool devicesFetchedOnce() const { return devicesFetchedOnce_; }
  bool restored() const { return restored_; }
  const std::optional<std::string>& selectedDeviceID() const { return selectedDeviceID_; }
  const std::optional<std::string>& justConnectedID() const { return justConnectedID_; }
  const std::optional<std::string>& lastRunDeviceID() const { return lastRunDeviceID_; }
  const std::map<std::string, long long>& provisionalGeneration() const { return provisionalGeneration_; }
  long long fetchGeneration() const { return fetchGeneration_; }
  std::optional<FlutterDevice> selectedDevice() const;

  // Run.
  RunMode pickedMode() const { return pickedMode_; }
  int pickedHz() const { return pickedHz_; }
  const std::optional<std::string>& activeJobID() const { return activeJobID_; }
  std::optional<RunMode> liveMode() const { return liveMode_; }
  bool streamDone() const { return streamDone_; }
  std::optional<std::int32_t> exitCode() const { return exitCode_; }
  const std::optional<std::string>& streamError() const { return streamError_; }
  bool isStarting() const { return isStarting_; }
  std::optional<RunMode> startingMode() const { return startingMode_; }
  bool isStopping() const { return isStopping_; }
  bool stoppedByUser() const { return stoppedByUser_; }
  bool hotInputPending() const { return hotInputPending_; }
  const std::optional<RunLastError>& lastError() const { return lastError_; }
  bool isLive() const { return activeJobID_.has_value() && !streamDone_; }
  bool canStart() const;
  RunMode effectiveMode() const;
  bool showsLastError() const { return lastError_.has_value() && !isLive(); }
  RunStatus runStatus() const;

  // Console and slow frames.
  const std::vector<ConsoleLine>& lines() const { return lines_; }
  const std::vector<ConsoleLine>& appLogs() const { return appLogs_; }
  const std::vector<SlowFrame>& slowFrames() const { return slowFrames_; }
  bool hasSlowFrames() const { return hasSlowFrames_; }
  double worstBuildMs() const { return worstBuildMs_; }
  double worstRasterMs() const { return worstRasterMs_; }
  std::int64_t frameLogsRevision() const { return frameLogsRevision_; }
  std::optional<std::int64_t> selectedFrameIndex() const { return selectedFrameIndex_; }
  const std::optional<ConsoleTimeWindow>& highlightWindow() const { return highlightWindow_; }

  // Token scan.
  bool tokenPanelOpen() const { return tokenPanelOpen_; }
  bool scanInFlight() const { return scanInFlight_; }
  bool canScan() const;
  AppCheckScanState scanState() const override;
  std::uint64_t addScanObserver(std::function<void()> observer) override;
  void removeScanObserver(std::uint64_t token) override;

  // What the views write.
  void setSelectedDeviceID(std::optional<std::string> id);
  void setPickedMode(RunMode mode);
  void setPickedHz(int hz);
  void setSelectedFrameIndex(std::optional<std::int64_t> index);
  void setTokenPanelOpen(bool open);

  // The appearance step: restores a live or remembered run and the last error, seeds the list
  // from the watchers and fetches devices unless a fetch less than 30 s ago left a list.
  void onAppear();
  // Fetches the list, or queues one more fetch behind the running one.
  void refreshDevices();
  void applyFetchedDevices(const std::vector<FlutterDevice>& fetched, long long generation);
  void applyDeviceChange(const std::vector<RunDeviceHint>& added, const std::vector<std::string>& removed);
  void seedDevices(const std::vector<RunDeviceHint>& hints);
  // A run started or stopped elsewhere: follows it when it is the app's live run.
  void adoptRun(const std::optional<std::string>& jobID);

  void start(RunMode mode);
  void stop();
  void hotReload() { hot(false); }
  void hotRestart() { hot(true); }
  // Forgets the recorded last failure of the app.
  void dismissLastError();

  void startTokenScan();
  void closeTokenPanel() override;

  // Follows a run's job from its first kept event; the console and slow frames start afresh.
  void attach(const std::string& jobID, RunMode mode);
  // Moves the batched lines and frames into view now.
  void flushNow();

  // Inserts at the place its time stamp takes among `logs` (after equal ones); false without one.
  static bool insertByTime(std::vector<ConsoleLine>& logs, const ConsoleLine& line);
  // Appends and drops the oldest beyond `cap`; the number dropped.
  static std::size_t appendCapped(const std::vector<SlowFrame>& values, std::vector<SlowFrame>& into, std::size_t cap);

  // The clock the device-fetch age is measured with; tests move it.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };

 Q_SIGNALS:
  void changed();

 private:
  void notify() { Q_EMIT changed(); }
  void notifyScan();
  void restoreOnAppear();
  void fetchOnce();
  void finishFetchLoop();
  void selectPreferred();
  void hot(bool restart);
  void finishStarting();
  void handle(const JobEvent& event);
  void streamEnded(bool known);
  void recordAppLog(const ConsoleLine& line);
  void scheduleFlush();
  void flushLines();
  void flushFrames();
  void updateHighlight();
  void refreshLastError(std::optional<std::string> jobID, std::int32_t exitCode);
  void followScanJob(const std::string& jobID);
  void stopScanJob();
  void loadFirebaseProjectId();
  bool noRunLive() const { return !isLive(); }

  std::shared_ptr<AppServices> services_;
  WindowScheduler scheduler_;
  std::string appID_;
  std::string appPath_;
  std::optional<FlutterDevice::Category> preferredCategory_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::vector<FlutterDevice> devices_;
  std::optional<std::string> devicesWarning_;
  bool devicesLoading_ = false;
  bool devicesFetchedOnce_ = false;
  bool restored_ = false;
  std::optional<std::string> selectedDeviceID_;
  std::optional<std::set<std::string>> seenDeviceIDs_;
  std::optional<std::string> justConnectedID_;
  std::optional<std::string> lastRunDeviceID_;
  std::map<std::string, long long> provisionalGeneration_;
  long long fetchGeneration_ = 0;
  bool refreshQueued_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastDeviceFetchAt_;
  bool appearing_ = false;

  RunMode pickedMode_ = RunMode::debug;
  int pickedHz_ = 60;
  std::optional<std::string> activeJobID_;
  std::optional<RunMode> liveMode_;
  bool streamDone_ = false;
  std::optional<std::int32_t> exitCode_;
  std::optional<std::string> streamError_;
  bool isStarting_ = false;
  std::optional<RunMode> startingMode_;
  bool isStopping_ = false;
  bool stoppedByUser_ = false;
  bool hotInputPending_ = false;
  std::optional<RunLastError> lastError_;

  std::vector<ConsoleLine> lines_;
  ConsoleLineBatcher batcher_;
  std::vector<ConsoleLine> appLogs_;
  std::int64_t frameLogsRevision_ = 0;
  std::vector<SlowFrame> slowFrames_;
  std::vector<SlowFrame> pendingFrames_;
  bool flushScheduled_ = false;
  bool frameLogsDirty_ = false;
  bool hasSlowFrames_ = false;
  double worstBuildMs_ = 0;
  double worstRasterMs_ = 0;
  std::optional<std::int64_t> selectedFrameIndex_;
  std::optional<ConsoleTimeWindow> highlightWindow_;
  std::unique_ptr<JobEventFollower> stream_;

  std::vector<std::string> scanTokens_;
  std::vector<std::string> scanLogLines_;
  std::optional<std::string> scanErrorMessage_;
  std::optional<std::string> firebaseProjectId_;
  bool scanDone_ = false;
  bool scanInFlight_ = false;
  std::optional<std::string> scannedDeviceName_;
  bool tokenPanelOpen_ = false;
  std::unique_ptr<JobEventFollower> scan_;
  std::optional<std::string> scanJobID_;
  std::uint64_t scanRequest_ = 0;
  std::map<std::uint64_t, std::function<void()>> scanObservers_;
  std::uint64_t nextScanObserver_ = 1;
};

}  // namespace tw
