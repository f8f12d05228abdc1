#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Firebase/FirebaseCreateRunner.hpp"
#include "TWDomain/Firebase/FirebaseService.hpp"
#include "TWDomain/Firebase/FlutterfireRunner.hpp"
#include "Tidewell/Container/Toasts.hpp"

namespace tw {

class AppServices;

// What the Firebase sheet's model reaches: the service reads, the runners, the app's tree lane,
// the deploy locks, the toasts, and the two thread hops. Tests hand in fakes; the window builds
// the live one over the container.
struct FirebaseModalBackend {
  using Emit = std::function<void(JobEvent)>;

  std::function<FirebaseStateResponse(const std::filesystem::path& projectDir)> appState;
  std::function<FirebaseCliStatus()> cliStatus;
  std::function<FirebaseProjectsResponse()> listProjects;
  std::function<AnalyticsAccountsResponse()> listAnalyticsAccounts;
  // True while a deploy of the app holds the job lock of the platform ("android", "ios").
  std::function<bool(const std::string& appID, const std::string& platform)> deployRunning;
  // Runs the body holding the app's tree lane; throws the lane's error when it cannot be had.
  std::function<void(const std::string& appID, std::chrono::milliseconds timeout, const std::function<void()>& body,
                     std::stop_token stop)>
      withTreeLane;
  std::function<void(const FlutterfireRunner::Request& request, const Emit& emit, std::stop_token stop)> provision;
  std::function<void(const Emit& emit, std::stop_token stop)> reactivate;
  // The project id when the creation reached its end.
  std::function<std::optional<std::string>(const FirebaseCreateRunner::Request& request, const Emit& emit,
                                           std::stop_token stop)>
      create;
  std::function<void(ToastTone tone, const std::string& title, const std::optional<std::string>& detail)> toast;
  // Runs work on a thread that is not the GUI thread (joined at quit; its token stops at quit),
  // and a task back on the GUI thread.
  std::function<void(std::function<void(std::stop_token)> work)> background;
  std::function<void(std::function<void()> task)> toMain;

  // Everything but the two thread hops, over the container.
  static FirebaseModalBackend over(const std::shared_ptr<AppServices>& services);
};

// The Firebase set-up sheet of one app without its widgets: the app's wiring, the tools'
// readiness, the user's projects and Analytics accounts, the choices, and the one run it follows
// (provisioning, project creation, or the flutterfire re-activation). Lives on the GUI thread;
// every task it starts holds it weakly, so closing the sheet never stops a run.
class FirebaseModalModel : public std::enable_shared_from_this<FirebaseModalModel> {
 public:
  enum class Mode { select, create, run };
  enum class Field {
    mode, cliStatus, state, projects, accounts, choices, runLog, currentPhase, terminalError, finished, running,
    creatingProject
  };
  using Observer = std::function<void(Field)>;

  static constexpr std::chrono::seconds laneTimeout{600};
  static constexpr const char* createLocation = "us-central";

  static std::shared_ptr<FirebaseModalModel> make(FirebaseModalBackend backend, AppSummary app);

  FirebaseModalModel(FirebaseModalBackend backend, AppSummary app);
  FirebaseModalModel(const FirebaseModalModel&) = delete;
  FirebaseModalModel& operator=(const FirebaseModalModel&) = delete;

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const AppSummary& app() const { return app_; }
  Mode mode() const { return mode_; }
  const std::optional<FirebaseCliStatus>& cliStatus() const { return cliStatus_; }
  const std::optional<FirebaseStateResponse>& state() const { return state_; }
  const std::optional<FirebaseProjectsResponse>& projects() const { return projects_; }
  const std::optional<AnalyticsAccountsResponse>& accounts() const { return accounts_; }
  const std::string& selectedProjectID() const { return selectedProjectID_; }
  bool platformAndroid() const { return platformAndroid_; }
  bool platformIos() const { return platformIos_; }
  bool wirePubspec() const { return wirePubspec_; }
  bool wireMainDart() const { return wireMainDart_; }
  const std::string& newProjectID() const { return newProjectID_; }
  const std::string& newDisplayName() const { return newDisplayName_; }
  bool addAnalytics() const { return addAnalytics_; }
  const std::string& analyticsAccountID() const { return analyticsAccountID_; }
  const std::vector<std::string>& runLog() const { return runLog_; }
  const std::string& currentPhase() const { return currentPhase_; }
  const std::optional<std::string>& terminalError() const { return terminalError_; }
  bool finished() const { return finished_; }
  bool running() const { return running_; }
  bool creatingProject() const { return creatingProject_; }

  // The view's bindings.
  void setMode(Mode mode);
  void setTerminalError(std::optional<std::string> error);
  void setSelectedProjectID(std::string id);
  void setPlatformAndroid(bool on);
  void setPlatformIos(bool on);
  void setWirePubspec(bool on);
  void setWireMainDart(bool on);
  void setNewProjectID(std::string id);
  void setNewDisplayName(std::string name);
  void setAddAnalytics(bool on);
  void setAnalyticsAccountID(std::string id);

  // The wiring first (it presets the choices), then the tool status, then the project list.
  void load();
  void loadAccounts(bool force);
  void provision(const std::string& projectID, bool keepLog);
  void createProject();
  void reactivateFlutterfire();
  void stopWatching();

  // One run event, on the GUI thread.
  void apply(const JobEvent& event);
  void applyAll(const std::vector<JobEvent>& events);

 private:
  struct FailureBox;

  void finishCreate(const std::optional<std::string>& projectID);
  void appendLog(std::string line);
  // Sets the run flags and makes the watched run's box.
  std::shared_ptr<FailureBox> startWatching(bool clearLog);
  FirebaseModalBackend::Emit forwardEvents(const std::shared_ptr<FailureBox>& box);
  // True while the sheet is open and still watches the run: it shows the end itself.
  static bool shownBySheet(const std::shared_ptr<FirebaseModalModel>& self, const std::shared_ptr<FailureBox>& box);
  static std::optional<std::string> failureOf(const std::shared_ptr<FailureBox>& box);
  void notify(Field field);
  template <class T>
  void assign(T& slot, T value, Field field) {
    if (slot == value) return;
    slot = std::move(value);
    notify(field);
  }

  FirebaseModalBackend backend_;
  AppSummary app_;
  Mode mode_ = Mode::select;
  std::optional<FirebaseCliStatus> cliStatus_;
  std::optional<FirebaseStateResponse> state_;
  std::optional<FirebaseProjectsResponse> projects_;
  std::optional<AnalyticsAccountsResponse> accounts_;
  std::string selectedProjectID_;
  bool platformAndroid_ = true;
  bool platformIos_ = true;
  bool wirePubspec_ = true;
  bool wireMainDart_ = true;
  std::string newProjectID_;
  std::string newDisplayName_;
  bool addAnalytics_ = true;
  std::string analyticsAccountID_;
  std::vector<std::string> runLog_;
  std::string currentPhase_;
  std::optional<std::string> terminalError_;
  bool finished_ = false;
  bool running_ = false;
  std::shared_ptr<FailureBox> runTask_;  // the watched run
  bool creatingProject_ = false;
  // The project list waits for the tool status, so the two arrive in that order.
  std::optional<FirebaseProjectsResponse> pendingProjects_;
  bool accountsLoading_ = false;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
