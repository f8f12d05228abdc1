#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Release/IosShipAudit.hpp"
#include "TWDomain/Release/ShipIosPipeline.hpp"
#include "Tidewell/Container/Toasts.hpp"

namespace tw {

class AppServices;

// What the Ship-to-iOS model reaches: a stage runner per lane, the application's run guard,
// toasts, job cancelling, the Appfile, the clipboard and the two thread hops.
struct ShipToIosBackend {
  using Stage = IosShipAudit::Stage;
  using Readiness = IosShipAudit::Readiness;

  // One lane's stage runner; copies share its App Store Connect answers.
  struct Stages {
    std::string lane;
    std::function<Readiness()> audit;
    std::function<void(Stage, const Readiness&, std::stop_token)> execute;
    std::function<void()> forgetMissingAscApp;
  };
  // `log` and `onDeployStarted` may be called from any thread.
  std::function<Stages(const AppSummary& app, const std::string& lane, std::function<void(const std::string&)> log,
                       std::function<void(const std::string& jobID)> onDeployStarted)>
      makeStages;
  std::shared_ptr<ShipIosRunGuard> runs;
  std::function<void(ToastTone tone, const std::string& title, const std::optional<std::string>& detail)> toast;
  std::function<void(const std::string& jobID)> cancelJob;
  // The Appfile's app identifier; reads the file system.
  std::function<std::optional<std::string>(const std::filesystem::path& projectRoot)> appfileIdentifier;
  std::function<void(const std::string& text)> copyText;
  std::function<void(std::function<void(std::stop_token)> work)> background;
  std::function<void(std::function<void()> task)> toMain;
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };

  // Everything but the clipboard and the two thread hops, over the container.
  static ShipToIosBackend over(const std::shared_ptr<AppServices>& services);
};

// The Ship-to-iOS sheet of one app without its widgets: the readiness audit, at most one run of
// the staged pipeline per app in the whole application, its log (the newest 400 lines), the
// stage it runs and the one it stopped on, the armed upload and the upload job it follows.
// Lives on the GUI thread; the run's work happens on a thread of the window's pool.
class ShipToIosModel : public std::enable_shared_from_this<ShipToIosModel> {
 public:
  using Stage = IosShipAudit::Stage;
  using Readiness = IosShipAudit::Readiness;
  enum class Field { readiness, auditing, running, currentStage, pausedOn, runLog, deployArmed, deployJob, lane, runStartedAt };
  using Observer = std::function<void(Field)>;

  static constexpr std::size_t logLimit = 400;

  // Starts the first audit at once.
  static std::shared_ptr<ShipToIosModel> make(ShipToIosBackend backend, AppSummary app);

  ShipToIosModel(ShipToIosBackend backend, AppSummary app);
  ~ShipToIosModel();
  ShipToIosModel(const ShipToIosModel&) = delete;
  ShipToIosModel& operator=(const ShipToIosModel&) = delete;

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const AppSummary& app() const { return app_; }
  const std::optional<Readiness>& readiness() const { return readiness_; }
  bool auditing() const { return auditing_; }
  bool running() const { return running_; }
  const std::optional<Stage>& currentStage() const { return currentStage_; }
  const std::optional<Stage>& pausedOn() const { return pausedOn_; }
  const std::vector<std::string>& runLog() const { return runLog_; }
  // Lines appended since the model was made, the dropped ones included.
  std::uint64_t runLogTotal() const { return runLogTotal_; }
  bool deployArmed() const { return deployArmed_; }
  // The store upload job the deploy stage started, followed by the sheet's console.
  const std::optional<std::string>& deployJobID() const { return deployJobID_; }
  const std::string& lane() const { return lane_; }
  const std::optional<std::chrono::system_clock::time_point>& runStartedAt() const { return runStartedAt_; }

  void setLane(std::string lane);
  void setDeployArmed(bool armed);

  void refreshAudit();
  void runPipeline();
  void runStage(Stage stage);
  // Stops the run at its next check, and the upload job it started.
  void abort();
  // The sheet went away while the run went on: the run stops, an upload job keeps going.
  void stopOnLeave();
  void copyBundleId();

 private:
  struct Alive;
  struct LineInbox;

  ShipToIosBackend::Stages currentStages();
  void start(std::optional<std::set<Stage>> only);
  void appendLog(const std::string& line);
  void appendLines(const std::vector<std::string>& lines);
  // Where the run's threads write log lines: gathered, then appended on the GUI thread in batches.
  std::function<void(const std::string&)> logSink();
  void apply(const ShipIosPipeline::Outcome& outcome);
  void finishRun();
  void setReadiness(Readiness readiness);
  void notify(Field field);
  template <class T>
  void assign(T& slot, T value, Field field) {
    if (slot == value) return;
    slot = std::move(value);
    notify(field);
  }

  ShipToIosBackend backend_;
  AppSummary app_;
  std::optional<Readiness> readiness_;
  bool auditing_ = false;
  bool running_ = false;
  std::optional<Stage> currentStage_;
  std::optional<Stage> pausedOn_;
  std::vector<std::string> runLog_;
  std::uint64_t runLogTotal_ = 0;
  bool deployArmed_ = false;
  std::optional<std::string> deployJobID_;
  std::string lane_ = "ios_testflight";
  std::optional<std::chrono::system_clock::time_point> runStartedAt_;
  std::shared_ptr<std::stop_source> runTask_;
  std::optional<ShipToIosBackend::Stages> stagesCache_;
  // Read by the run's thread: whether the model still exists, without taking ownership there.
  std::shared_ptr<Alive> alive_;
  std::shared_ptr<LineInbox> inbox_;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
