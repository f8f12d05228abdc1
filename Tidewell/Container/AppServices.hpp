#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/SecretStore.hpp"
#include "Platform/UserDefaults.hpp"
#include "TWCore/APICounter.hpp"
#include "TWDomain/Legacy/LegacyRuntimeImporter.hpp"
#include "TWDomain/Legacy/ParityReport.hpp"
#include "TWDomain/Updates/AppUpdater.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWCore/EventBus.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/SettingsPatch.hpp"
#include "TWCore/SingleInstanceGuard.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWCore/TWLog.hpp"
#include "TWCore/TWPaths.hpp"
#include "TWCore/TovrikImporter.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/DeployChecks/CertWatchdog.hpp"
#include "TWDomain/Developer/GitStatus.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "TWDomain/Developer/DeviceListCache.hpp"
#include "TWDomain/Developer/RunCoordinator.hpp"
#include "TWDomain/Doctor/DoctorService.hpp"
#include "TWDomain/Doctor/LoginStatusService.hpp"
#include "TWDomain/Health/AttentionService.hpp"
#include "TWDomain/Health/PortfolioSync.hpp"
#include "TWDomain/Metadata/MetadataPushFlow.hpp"
#include "TWDomain/Metadata/MetadataPushService.hpp"
#include "TWDomain/PortfolioCreate.hpp"
#include "TWDomain/PortfolioDelete.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWDomain/Signing/SharedUploadKey.hpp"
#include "TWDomain/StoreSync/StoreStateRefreshFlow.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "TWExecution/ADBDeviceWatcher.hpp"
#include "TWExecution/FSWatcher.hpp"
#include "TWExecution/FlutterRunner.hpp"
#include "TWExecution/JobEvent.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWExecution/UsbmuxDeviceWatcher.hpp"
#include "TWIntegrations/AppStoreConnect/ASCBundleIDs.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/ASCRegister.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"
#include "Tidewell/Container/AgentGatewayHost.hpp"
#include "TWDomain/Deploy/Notifier.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"
#include "Tidewell/Container/DebouncedTask.hpp"
#include "Tidewell/Container/GitOperationChains.hpp"
#include "Tidewell/Container/GitStatusCache.hpp"
#include "Tidewell/Container/InProcessNotifications.hpp"
#include "Tidewell/Container/MainQueue.hpp"
#include "Tidewell/Container/NotificationRouter.hpp"
#include "Tidewell/Container/PendingServices.hpp"
#include "Tidewell/Container/PortfolioRefreshMonitor.hpp"
#include "Tidewell/Container/PromptDelivery.hpp"
#include "Tidewell/Container/SequencedChanges.hpp"
#include "Tidewell/Container/ServiceEndpoints.hpp"
#include "Tidewell/Container/StoreTargetsStore.hpp"
#include "Tidewell/Container/SweepScheduler.hpp"
#include "Tidewell/Container/TerminationCenter.hpp"
#include "Tidewell/Container/Toasts.hpp"

namespace tw {

class CrashAggregator;
class ReviewAggregator;
class CrashesService;
class DauService;
class DauPortfolio;
class PlayInsightsService;
class FirebaseService;
class AdmobService;
class FirebaseCreateRunner;
class FlutterfireRunner;
namespace PlayInsightsProvisioning {
struct Deps;
}

class NavigationModel;  // the window's; the container only holds it weakly
class ConfigFileWatch;
class AscPullService;
class PlayPullService;
class CertWatchdogService;
class PreflightRunner;
class FastlaneRunner;
class DeployService;
class DsymUploader;
class ScreenshotOrderService;
struct CompetitorsService;
struct LandingPageStatus;
struct PrivacyService;
struct CSBatchService;
class HandoffService;
class ShipIosRunGuard;
struct QuestionnairesService;
struct ReviewReplyPushService;

// The composition root: builds every service once, in a fixed order, boots them, runs the
// background loops, shuts them down, and holds the state the window and the agent tools share.
// Its state belongs to the main queue: every public operation may be called from any thread
// and runs there (inline when already on it). Services are shared, thread-safe members.
class AppServices : public std::enable_shared_from_this<AppServices> {
 public:
  // ---- Records ----

  struct Phase {
    enum class Kind { idle, booting, ready, blocked, failed };
    Kind kind = Kind::idle;
    int pid = 0;         // blocked: the holder of the instance lock
    std::string reason;  // failed: the text shown to the user

    static Phase idle() { return {}; }
    static Phase booting() { return {Kind::booting, 0, {}}; }
    static Phase ready() { return {Kind::ready, 0, {}}; }
    static Phase blocked(int pid) { return {Kind::blocked, pid, {}}; }
    static Phase failed(std::string reason) { return {Kind::failed, 0, std::move(reason)}; }
    bool operator==(const Phase&) const = default;
  };

  struct ImportOffer {
    std::filesystem::path sourceURL;
    TWConfig preview;
    bool isFirstRun = true;
    bool operator==(const ImportOffer&) const = default;
  };

  struct DetailMemory {
    std::string tab;
    std::string platform;
    bool operator==(const DetailMemory&) const = default;
  };

  struct GitActivity {
    std::string id;
    std::string appId;
    std::string label;
    Instant startedAt{};
    bool operator==(const GitActivity&) const = default;
  };

  // The user kept a hand-off that was already running.
  class HandoffTakeoverDeclined : public std::exception {
   public:
    explicit HandoffTakeoverDeclined(std::string feature);
    const std::string& feature() const { return feature_; }
    const char* what() const noexcept override { return message_.c_str(); }

   private:
    std::string feature_;
    std::string message_;
  };

  // What the agent-surface checks of the doctor are given.
  struct AgentSurfaceInputs {
    std::string socketPath;
    bool listening = false;
    std::optional<std::string> gatewayError;
    std::filesystem::path helperLink;
    std::filesystem::path installedBundle;
    std::string bundleVersion;
    std::filesystem::path home;
    bool enabled = true;
    bool operator==(const AgentSurfaceInputs&) const = default;
  };

  // The observed properties; observers hear which one changed, on the main queue.
  enum class Property {
    phase,
    config,
    scan,
    storeTargets,
    isScanning,
    importOffer,
    legacyToolDetected,
    terminationHookInstalled,
    errorJournalInstalled,
    agentGateway,
    agentGatewayError,
    agentSocketPath,
    busTask,
    sweepTask,
    gitActivities,
    agentSendsInFlight,
    gitStatusCache,
    runDeviceChange,
    runStateChange,
    storeStateChange,
  };
  using Observer = std::function<void(Property)>;

  // What the platform hands the container.
  struct Environment {
    std::shared_ptr<MainQueue> main;  // required
    std::shared_ptr<TerminationCenter> termination;
    UserDefaults* userDefaults = nullptr;  // none: UserDefaults::standard()
    // The resources folder that holds TWSkills; none: the application's default.
    std::optional<std::filesystem::path> resourcesFolder;
    std::shared_ptr<AgentGatewayHost> gatewayHost;  // none: the gateway is not available yet
    std::shared_ptr<ToastPresenter> toasts;         // none: toasts go to the log
    // The folder of the `tidewell` executable; the `tw` helper lies beside it.
    std::filesystem::path executableDirectory;
    std::optional<std::string> shortVersion = std::string(TW_VERSION);
    std::optional<std::string> buildNumber;
    // The shipped skills are synced into ~/.codex/skills at boot unless this is off.
    bool syncSkills = true;
    // Opening a folder or a file in the chosen code editor (throws with a user-facing text) and
    // showing a folder in the file manager; none until the platform's openers are handed in.
    std::function<void(const std::filesystem::path& path, const std::string& preset,
                       const std::optional<std::string>& customAppName)>
        openEditor;
    std::function<void(const std::filesystem::path& folder)> revealFolder;
    // A terminal in the folder; Xcode on the project's iOS workspace; the file manager showing a
    // file selected. Each throws with a user-facing text.
    std::function<void(const std::filesystem::path& folder)> openTerminal;
    std::function<void(const std::filesystem::path& workspace)> openXcode;
    std::function<void(const std::filesystem::path& file)> selectInFileManager;
    // Asks whether to take over a running hand-off (feature, starter's name, start time); none:
    // no one to ask, and the running one is kept.
    std::function<bool(const std::string& feature, const std::optional<std::string>& startedBy,
                       const std::optional<Instant>& startedAt)>
        confirmHandoffTakeover;
    // The waits of the debounced rescan and config.json check; none: the clock that counts suspend.
    DebouncedTask::Sleep debounceSleep;
    // Writes the bytes of config.json; none: the file is written atomically.
    ConfigStore::FileWriter configFileWriter;
    // Hands a notification to the desktop; none: the session bus's notification service.
    NotificationRouter::Poster postNotification;
  };

  static std::shared_ptr<AppServices> make(TWPaths paths, Environment environment);
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  // ---- Services (built once, in the initializer's order; never replaced) ----

  const TWPaths paths;
  const std::shared_ptr<MainQueue> main;
  const TWLog::Logger log;
  std::shared_ptr<EventBus> bus;
  std::shared_ptr<ConfigStore> configStore;
  const std::shared_ptr<ConfigSnapshotBox> configSnapshot;
  std::shared_ptr<ProjectLanes> projectLanes;
  std::shared_ptr<PortfolioScanner> scanner;
  std::shared_ptr<FSWatcher> watcher;
  std::shared_ptr<ToolLocator> toolLocator;
  std::shared_ptr<DeviceListCache> deviceListCache;
  std::shared_ptr<JobManager> jobs;
  std::shared_ptr<FlutterRunner> flutterRunner;
  std::shared_ptr<ADBDeviceWatcher> adbWatcher;
  std::shared_ptr<UsbmuxDeviceWatcher> usbmuxWatcher;
  std::shared_ptr<pending::AgentSessionRegistry> claudeRegistry;
  std::shared_ptr<pending::AgentSessionRegistry> codexRegistry;
  std::shared_ptr<ToastPresenter> toasts;
  std::shared_ptr<pending::TerminalPanelManager> terminalPanels;
  std::shared_ptr<APICounter> apiCounter;
  // Read once from the user default "endpoints"; the real services unless a developer set it.
  ServiceEndpoints endpoints;
  // The one stateless transport every web client shares.
  std::shared_ptr<HTTPTransport> transport;
  std::shared_ptr<GoogleCreds> googleCreds;
  std::shared_ptr<PlayClient> playClient;
  std::shared_ptr<ASCClient> ascClient;
  std::shared_ptr<ASCRegister> ascRegister;
  std::shared_ptr<LockManager> locks;
  std::shared_ptr<DsymUploader> dsymUploader;
  std::shared_ptr<pending::Notifier> notifier;
  // Announces the end of each deploy job on the desktop.
  std::shared_ptr<const Notifier> deployNotifier;
  // Posts the desktop notifications and routes their clicks to the window.
  std::shared_ptr<NotificationRouter> notificationRouter;
  std::shared_ptr<FastlaneRunner> fastlaneRunner;
  std::shared_ptr<TWPrefsStore> prefsStore;
  std::shared_ptr<DeployService> deployService;
  std::shared_ptr<PreflightRunner> preflightRunner;
  // The desktop's secure credential store; the shared upload key keeps its passwords there.
  std::shared_ptr<SecretStore> secretStore;
  std::shared_ptr<SharedUploadKeyStore> sharedUploadKeyStore;
  std::shared_ptr<ASCBundleIDs> ascBundleIds;
  StoreTargetsStore storeTargetsStore;
  std::shared_ptr<PlayPullService> playPullService;
  std::shared_ptr<AscPullService> ascPullService;
  std::shared_ptr<MetadataPushService> metadataPush;
  std::shared_ptr<MetadataPushFlow::Flight> metadataPushFlight;
  std::shared_ptr<ScreenshotOrderService> screenshotOrder;
  std::shared_ptr<ReviewReplyPushService> reviewReplyPush;
  std::shared_ptr<QuestionnairesService> questionnaires;
  std::shared_ptr<PrivacyService> privacyService;
  std::shared_ptr<AdmobService> admobService;
  std::shared_ptr<PlayInsightsService> playInsightsService;
  // The collaborators of linking the Play reports bucket.
  std::shared_ptr<const PlayInsightsProvisioning::Deps> playInsightsProvisioning;
  std::shared_ptr<FirebaseService> firebaseService;
  std::shared_ptr<FirebaseCreateRunner> firebaseCreateRunner;
  std::shared_ptr<FlutterfireRunner> flutterfireRunner;
  std::shared_ptr<CrashesService> crashesService;
  std::shared_ptr<CrashAggregator> crashAggregator;
  std::shared_ptr<ReviewAggregator> reviewAggregator;
  std::shared_ptr<CSBatchService> csBatch;
  std::shared_ptr<DauService> dauService;
  std::shared_ptr<DauPortfolio> dauPortfolio;
  std::shared_ptr<CompetitorsService> competitorsService;
  std::shared_ptr<HandoffService> handoffs;
  // The delivery of prompts into agent sessions that the hand-offs and batch replies are given.
  std::shared_ptr<PromptDelivery> promptDelivery;
  std::shared_ptr<RunCoordinator> runCoordinator;
  std::shared_ptr<StoreStateRefreshFlow> storeStateRefresh;
  std::shared_ptr<AttentionService> attentionService;
  std::shared_ptr<PortfolioSync> portfolioSync;
  // Follows the refresh-all sweep that the window and the agents start.
  std::shared_ptr<PortfolioRefreshMonitor> portfolioRefresh;
  std::shared_ptr<SweepCancelEvent> sweepCancel;
  std::shared_ptr<DoctorService> doctorService;
  std::shared_ptr<LoginStatusService> loginStatus;
  std::shared_ptr<CertWatchdogService> certWatchdog;
  std::shared_ptr<ShipIosRunGuard> shipIosRuns;
  std::shared_ptr<GitStatusCache> gitStatusCache;
  std::shared_ptr<GitOperationChains> gitOpChains;
  // "twGitStatusChanged" and "twAggregatorSnapshotUpdated" for the screens that show them.
  std::shared_ptr<InProcessNotifications> notifications;
  std::shared_ptr<UpdateFeed> updateFeed;
  std::shared_ptr<AppUpdater> updater;
  const SingleInstanceGuard instanceGuard;
  const std::shared_ptr<AgentGatewayHost> gatewayHost;

  // The boxes code off the main queue may read; services and tasks hold them shared.
  const std::shared_ptr<GatewayBox> gatewayBox;
  const std::shared_ptr<GatewayPhaseBox> gatewayPhase;
  const std::shared_ptr<RescanBox> rescanBox;

  // ---- Observation ----

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  // ---- Observed state (read from any thread; a copy) ----

  Phase phase() const;
  std::optional<TWConfig> config() const;
  std::optional<ScanResult> scan() const;
  std::map<std::string, StoreTargets> storeTargets() const;
  bool isScanning() const;
  std::optional<ImportOffer> importOffer() const;
  bool bootPausedForImport() const;
  bool legacyToolDetected() const;
  bool terminationHookInstalled() const;
  bool errorJournalInstalled() const;
  std::shared_ptr<AgentGatewayHandle> agentGateway() const;
  // The running gateway's statistics; none while no gateway runs. Any thread, the main queue's
  // included: it reads the gateway, not the container's state.
  std::optional<AgentGatewayStats> agentGatewayStats() const;
  // The record of what agents did through the socket, which the Agents screen follows.
  std::shared_ptr<ToolActivityLog> agentActivity() const;
  std::optional<std::string> agentGatewayError() const;
  std::optional<std::string> agentSocketPath() const;
  bool busTaskRunning() const;
  bool sweepTaskRunning() const;
  bool configWatcherRunning() const;
  std::vector<GitActivity> gitActivities() const;
  std::set<std::string> agentSendsInFlight() const;
  struct RunDeviceChange {
    std::vector<RunDeviceHint> added;
    std::vector<std::string> removed;
    bool operator==(const RunDeviceChange&) const = default;
  };
  std::int64_t runDeviceChangeCount() const;
  std::optional<RunDeviceChange> lastRunDeviceChange() const;
  // Every device change after the `seen`-th, in order: the window's Run tabs apply each one, so
  // two hot-plugs before the window's next turn both arrive. The newest 256 are kept.
  SequencedChanges<RunDeviceChange>::Since runDeviceChangesSince(std::int64_t seen) const;
  // A run started (with its job id) or ended in an app; the window hands it to the app's Run tab.
  struct RunStateChange {
    std::string appId;
    std::optional<std::string> jobId;
    bool operator==(const RunStateChange&) const = default;
  };
  std::int64_t runStateChangeCount() const;
  SequencedChanges<RunStateChange>::Since runStateChangesSince(std::int64_t seen) const;
  // An app's cached store state on one platform ("android" or "ios") was refreshed; the window
  // has the app's open Store tab reload it.
  struct StoreStateChange {
    std::string appId;
    std::string platform;
    bool operator==(const StoreStateChange&) const = default;
  };
  SequencedChanges<StoreStateChange>::Since storeStateChangesSince(std::int64_t seen) const;
  std::weak_ptr<NavigationModel> navigation() const;
  // The detail screen's last tab and platform of an app; forgotten when the app is deleted.
  std::optional<DetailMemory> detailMemory(const std::string& appId) const;
  void rememberDetail(const std::string& appId, DetailMemory memory);
  void setNavigation(std::weak_ptr<NavigationModel> navigation);

  // Writes `config` (snapshot and session environment follow, Part of every write).
  void setConfig(std::optional<TWConfig> config);
  void setStoreTargets(std::map<std::string, StoreTargets> targets);

  // ---- Boot ----

  // Runs the boot once from idle; returns when it is ready, blocked, failed or paused for the
  // first-run import offer. Never throws.
  void boot();
  // The window's "Retry" of a failed boot.
  void retryBoot();
  // The window's "Remove Stale Lock and Retry" of a blocked boot: removes the lock only when its
  // holder is no longer alive, then boots again. Returns false (and changes nothing) while the
  // holder still runs.
  bool removeStaleLockAndRetry();
  std::vector<std::filesystem::path> legacyConfigCandidates() const;
  // Imports the pending offer; an agent's import brings no script overrides. Resumes a paused boot.
  bool acceptImportOffer(TovrikImporter::ImportOrigin origin = TovrikImporter::ImportOrigin::user);
  void dismissImportOffer();
  void resumePausedBoot();
  void refreshLegacyToolDetected();
  // Headless: offers the first known earlier-tool config.json that maps, as below without a panel.
  void offerLegacyImport();
  // Settings' "Re-import from tovrik": offers the first known earlier-tool config.json that maps;
  // when none does, the file `chooseFile` picks (the window's open panel; none: cancelled). A
  // chosen file that cannot be read or mapped ends in the error toast "Not a tovrik config".
  // Reads files: callers stay off the window's thread; `chooseFile` runs on the caller's thread.
  // Never throws.
  using ChooseLegacyConfig = std::function<std::optional<std::filesystem::path>()>;
  void rerunLegacyImport(const ChooseLegacyConfig& chooseFile);
  std::vector<std::filesystem::path> legacyRuntimeSource() const;
  void showConfigNotWrittenNotice();

  // ---- Service start and background tasks ----

  void startServices();
  void rescan(bool full);
  void startBusConsumer();
  void startConfigWatcher();
  // Applies one event of the bus; the consumer takes the next only after it.
  void handleBusEvent(const TWEvent& event);
  // A rescan of one app, or of the whole portfolio without an id, 0.3 s after the last request.
  void scheduleRescan(const std::optional<std::string>& appId);
  // Refreshes what depends on the sections that changed between two configurations.
  void applyConfigDiff(const std::optional<TWConfig>& old, const std::optional<TWConfig>& fresh);
  // The next analytics or crash request signs in and fetches afresh.
  void dropGoogleCaches();
  // The folder watch's event: a check of config.json 0.6 s after the last event.
  void configFileChanged();
  void startSweepTask();
  void startSkillSync();

  // ---- Error journal, termination, gateway ----

  void installErrorJournal();
  void installTerminationHook();
  void startAgentGateway();
  AgentSurfaceInputs agentSurfaceDoctorInputs() const;
  AgentSurfaceInputs makeAgentSurfaceInputs(const std::string& socketPath, bool listening,
                                            const std::optional<std::string>& gatewayError) const;

  // ---- Configuration and preferences ----

  // On failure the toast shows the system's reason, which `failureReason` also receives.
  bool saveGeneral(const GeneralPatch& patch, std::string* failureReason = nullptr);
  bool saveCredentials(const CredentialsPatch& patch);
  bool saveAgentAccess(const TWConfig::Agent& agent);
  void reloadConfig(bool quiet);
  void savePrefs(const std::string& tovrikRepoPath);
  // The agent-access section in force now; callable from any thread but the main queue's.
  TWConfig::Agent currentGuardrails() const;
  // The Play access token of the configured service-account key. Throws GoogleCredsError
  // (saConfig "SA JSON not found: None" without a single key file) or the token request's error.
  std::string googleAccessToken();
  // The App Store Connect keys folder, or none (the reason has been shown as a toast).
  std::optional<std::filesystem::path> ascKeysFolder();
  void refreshSessionEnvironment();
  std::map<std::string, std::string> skillEnvironment(const std::filesystem::path& twExecutable);

  // ---- Portfolio folders (each failure ends in one error toast) ----

  // The roots of the stored configuration; the ones in memory when it cannot be read.
  std::vector<TWConfig::PortfolioRoot> currentPortfolioRoots();
  // True when the new list was saved.
  bool addPortfolioRoot(const std::string& path);
  void removePortfolioRoot(const std::string& rootId);
  void renamePortfolioRoot(const std::string& rootId, const std::string& label);

  // ---- Git status and git operations ----

  // Blocking, never throws: callers stay off the main queue.
  GitStatus gitStatus(const std::string& path, bool force);
  void invalidateGitStatus(const std::string& repoRoot);
  // Runs a git operation after those started earlier on the same repository, listed in
  // gitActivities while it waits and runs; afterwards the repository's status is read anew.
  // Blocking; the operation's failure passes on once the bookkeeping is done.
  void runGitOperation(const std::string& appId, const std::string& repoRoot, const std::string& label,
                       const std::function<void()>& operation);
  void finishGitActivity(const std::string& id);
  // The stored certificate state, or a fresh scan (saved); none without a configuration or when
  // the scan cannot be saved. Blocking.
  std::optional<CertWatchdog::CertState> refreshCertWatchdog(bool force);

  // ---- Opening folders and sending prompts (each failure ends in one toast) ----

  // Blocking: the programs may take their time; callers stay off the main queue.
  void revealInFinder(const std::string& path);
  void openInTerminal(const std::string& path);
  void openInXcode(const std::string& projectPath);
  // Shows logs/errors.jsonl selected in the file manager, or the logs folder when it has none.
  void revealErrorJournal();
  // Marks a send as started; false while one with the same key runs.
  bool beginAgentSend(const std::string& key);
  // Runs a prompt send that beginAgentSend marked and reports it; the key is released and the
  // progress toast closed whatever happens. Blocking; callers stay off the main queue.
  void runAgentSend(const std::string& key, std::optional<std::uint64_t> progressToast,
                    const std::function<void()>& operation, const std::string& label, const std::string& detail,
                    const std::optional<std::string>& failureTitle);

  // ---- Apps and running work ----

  // Creates an app with flutter create (off the main queue) and rescans. Throws
  // PortfolioCreate::CreateError (409 while the same name is being created) and the creation's
  // own errors.
  PortfolioCreate::Created createApp(const std::string& name, const std::optional<std::string>& rootId);
  // Moves an app's folder to the Trash once no work runs for it, forgets its window state and
  // rescans. Throws PortfolioDelete::DeleteError: 409 with what runs, or the deletion's own.
  PortfolioDelete::Deleted deleteApp(const std::string& appId, const std::string& projectPath,
                                     const std::string& confirmation);
  // The earlier tool's runtime state, imported folder by folder; empty when it has no folders.
  // Blocking file work: callers stay off the main thread.
  std::vector<std::pair<std::filesystem::path, LegacyRuntimeImporter::Report>> importLegacyRuntime();
  // Blocking: runs git in the GitHub Pages clone; callers stay off the main thread.
  LandingPageStatus landingPageStatus(const AppSummary& app);
  // One app's cached store and AdMob data beside the earlier tool's; reads files off the caller's thread.
  ParityReport::Document iosParityReport(const AppSummary& app);
  // The launch step of the self-updater: tidies its folder, reads the staged copy and installs a
  // staged copy when the application ends; `periodicChecks` also starts the feed's own checks.
  void startUpdater(bool periodicChecks);
  // How a relaunch asked for by the updater quits: the window asks like any quit (running work is
  // never cancelled silently); without one, the process stops itself. Set before the updater runs.
  void setRelaunchQuit(std::function<void()> quit);
  // The person chose to keep running: no relaunch happens when the application ends later.
  void cancelRelaunch();
  // What the updater does once a staged copy is ready: quit, then start the new copy.
  void requestRelaunch();
  struct RelaunchRequest {
    std::atomic<bool> asked{false};
    std::mutex mutex;
    std::function<void()> quit;
  };
  bool relaunchRequested() const;
  // Opens a folder or a file in the editor chosen in Settings; when that fails, says so and shows
  // the folder, or the file selected in the file manager, instead. Returns at once.
  void openInEditor(const std::string& path);
  // flutter create through the tool locator, and the reads after it.
  PortfolioCreate::Deps creationDeps() const;
  std::vector<std::string> runningWork() const;

  // ---- Hand-offs ----

  // Starts a hand-off as the window; when one is already pending for the same app and feature,
  // asks whether to take it over. Blocking. Throws the service's error, or
  // HandoffTakeoverDeclined when the running one is kept.
  HandoffService::Started startHandoff(HandoffService::Request request, const std::optional<AppSummary>& app,
                                       const std::filesystem::path& projectFolder);

  // Headless there is no one to ask: the hand-off that is already running is kept.
  bool confirmHandoffTakeover(const std::string& feature, const std::optional<std::string>& startedBy,
                              const std::optional<Instant>& startedAt) const;
  static std::string handoffTakeoverMessage(const std::string& feature);
  static std::string handoffTakeoverInformative(const std::optional<std::string>& startedBy,
                                                const std::optional<std::string>& relativeStart);

  // ---- Facts of the running application ----

  std::filesystem::path twExecutable() const;
  std::optional<std::filesystem::path> bundledSkillsDirectory() const;
  // The application's resources: the shipped skills' two roots lie in it.
  std::filesystem::path resourcesFolder() const;
  // The build's version as the gateway and the helper compare it.
  std::string bundleVersion() const;

  // ---- Shared small functions ----

  static std::optional<std::string> versionText(const std::optional<std::string>& shortVersion,
                                                const std::optional<std::string>& build);
  static GatewayPhase gatewayPhaseFor(const Phase& phase, const std::optional<ImportOffer>& offer);
  static std::string configLoadFailureText(const std::exception& failure, const std::string& path);
  static bool configsDiffer(const std::optional<TWConfig>& a, const std::optional<TWConfig>& b);
  static std::string jobKindTitle(const std::string& kind);
  // The journal entry of a finished job, or none when the outcome is no failure.
  struct JobJournalEntry {
    std::string category;
    std::string message;
    std::map<std::string, std::string> context;
    bool operator==(const JobJournalEntry&) const = default;
  };
  static std::optional<JobJournalEntry> jobOutcomeEntry(const JobOutcome& outcome);
  static void journalJobOutcome(const JobOutcome& outcome);
  static std::map<std::string, std::string> environmentPrependingPath(const std::optional<std::string>& extra);
  static std::optional<std::string> executablePath(const std::string& name, const std::optional<std::string>& searchList);
  static bool isInsidePortfolioRoots(const std::filesystem::path& folder,
                                     const std::vector<TWConfig::PortfolioRoot>& roots);
  static TWConfig::Agent disabledAgentAccess();
  // The agent-access section of the stored configuration; when config.json cannot be read, the
  // last good one held in memory, else access disabled.
  static TWConfig::Agent guardrailsFrom(ConfigStore& store, const ConfigSnapshotBox& snapshot);

 private:
  AppServices(TWPaths paths, Environment environment);
  // The two store pull services over their queues and engines (AppServicesPulls.cpp).
  void buildPullServices();
  // The application's environment with the login shell's PATH, for the fastlane downloads.
  std::map<std::string, std::string> pullEnvironment() const;
  // The Logins owner over the login probes' wiring.
  std::shared_ptr<LoginStatusService> makeLoginStatus();
  void makeUpdater();
  // Set by the updater once a staged copy is to be opened after the quit.
  std::shared_ptr<RelaunchRequest> relaunch_ = std::make_shared<RelaunchRequest>();

  // Main-queue bodies of the public operations.
  void bootOnMain();
  void setPhase(Phase phase);
  void setImportOffer(std::optional<ImportOffer> offer);
  void publishGatewayPhase();
  std::optional<ImportOffer> firstRunOffer(bool isFirstRun) const;
  void resumePausedBootOnMain();
  void startServicesOnMain();
  void rescanOnMain(bool full);
  void startAgentGatewayOnMain();
  void installErrorJournalOnMain();
  void installTerminationHookOnMain();
  void revealAfterEditorFailure(const std::string& path) const;
  void setConfigOnMain(std::optional<TWConfig> config);
  void configDidChange();
  void refreshSessionEnvironmentOnMain();
  void checkConfigFileOnMain();
  void applyConfigEvent(bool rootsChanged);
  void restartWatcher(const TWConfig& config);
  void runScheduledRescan();
  void notify(Property property);
  template <class T>
  void store(T& field, T value, Property property) {
    const bool changed = !(field == value);
    field = std::move(value);
    if (changed) notify(property);
  }

  // Environment.
  Environment environment_;
  UserDefaults& userDefaults_;

  // Main-queue state.
  Phase phase_;
  std::optional<TWConfig> config_;
  std::optional<TWConfig> busConfigBaseline_;
  std::optional<ScanResult> scan_;
  std::map<std::string, StoreTargets> storeTargets_;
  bool isScanning_ = false;
  std::int64_t scanDepth_ = 0;
  std::optional<ImportOffer> importOffer_;
  bool bootPausedForImport_ = false;
  bool legacyToolDetected_ = false;
  bool terminationHookInstalled_ = false;
  bool errorJournalInstalled_ = false;
  bool eventLogAttached_ = false;
  bool activityLogLoaded_ = false;
  std::shared_ptr<AgentGatewayHandle> agentGateway_;
  std::optional<std::string> agentGatewayError_;
  std::optional<std::string> agentSocketPath_;
  std::optional<std::string> lastConfigReloadFailure_;
  std::set<std::string> creatingAppNames_;
  std::vector<GitActivity> gitActivities_;
  std::set<std::string> pendingRescanApps_;
  bool pendingFullRescan_ = false;
  static constexpr std::size_t kRunChangesKept = 256;
  SequencedChanges<RunDeviceChange> runDeviceChanges_{kRunChangesKept};
  std::optional<RunDeviceChange> lastRunDeviceChange_;
  SequencedChanges<RunStateChange> runStateChanges_{kRunChangesKept};
  SequencedChanges<StoreStateChange> storeStateChanges_{kRunChangesKept};
  std::map<std::string, DetailMemory> detailMemory_;
  std::set<std::string> agentSendsInFlight_;
  std::weak_ptr<NavigationModel> navigation_;

  // Background tasks, each started once.
  std::jthread busTask_;
  std::jthread sweepTask_;
  std::unique_ptr<ConfigFileWatch> configFileSource_;
  std::unique_ptr<DebouncedTask> rescanTask_;
  std::unique_ptr<DebouncedTask> configReloadTask_;

  mutable std::mutex observerMutex_;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
