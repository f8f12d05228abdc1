// The container's construction, its observed state and the configuration snapshot.
#include "Tidewell/Container/AppServices.hpp"
#include "TWDomain/Release/ShipIosPipeline.hpp"

#include <unistd.h>

#include "Platform/PlatformInfo.hpp"
#include "TWCore/AgentEnvironment.hpp"
#include "TWCore/BundledSkills.hpp"
#include "TWCore/HelperLocation.hpp"
#include "TWIntegrations/Google/AdmobClient.hpp"
#include "TWDomain/Deploy/DeployService.hpp"
#include "TWDomain/Deploy/DsymUploader.hpp"
#include "TWDomain/DeployChecks/PreflightRunner.hpp"
#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "Tidewell/Container/CertWatchdogService.hpp"
#include "TWDomain/DeployChecks/ScreenshotOrderService.hpp"
#include "TWDomain/StoreSync/StoreStateRefreshWiring.hpp"
#include "TWIntegrations/Google/FirebaseProvisioningClient.hpp"
#include "TWIntegrations/Google/GaDataClient.hpp"
#include "TWIntegrations/Google/GcpBootstrapClient.hpp"
#include "Tidewell/Container/ConfigFileWatch.hpp"
#include "Tidewell/Container/CrashWiring.hpp"
#include "Tidewell/Container/DeployNotifications.hpp"
#include "Tidewell/Container/UsageWiring.hpp"
#include "Tidewell/Container/AdmobWiring.hpp"
#include "TWIntegrations/Google/AdmobReportCache.hpp"
#include "Tidewell/Container/FirebaseHooks.hpp"
#include "TWDomain/Firebase/FirebaseCreateRunner.hpp"
#include "TWDomain/Firebase/FirebaseService.hpp"
#include "TWDomain/Firebase/FlutterfireRunner.hpp"
#include "Tidewell/Container/PlayInsightsWiring.hpp"
#include "TWIntegrations/GooglePlay/PlayInsightsGCS.hpp"
#include "TWIntegrations/GooglePlay/PlayInsightsCsvCache.hpp"
#include "Tidewell/Container/DoctorReportRunner.hpp"
#include "Tidewell/Container/ContextHooks.hpp"
#include "Tidewell/Container/HealthWiring.hpp"
#include "Tidewell/Container/PrivacyWiring.hpp"
#include "Tidewell/Container/HandoffWiring.hpp"
#include "Tidewell/Container/QuestionnairesWiring.hpp"
#include "TWDomain/Competitors/CompetitorsService.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "TWDomain/Reviews/CSBatchService.hpp"
#include "TWDomain/Reviews/ReviewAggregator.hpp"
#include "TWDomain/Reviews/ReviewReplyPushService.hpp"
#include "Tidewell/Container/LoginProbeWiring.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"
#include "Tidewell/Container/TerminalPanels.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEngineDefault = "agentSessions.engine";
// How long a stop waits for `flutter run` to quit on "q"; how long a device listing is served
// and how long `flutter devices` may take.
constexpr double kRunStopGrace = 5.0;
constexpr double kDeviceListTTL = 10.0;
constexpr double kDeviceListingTimeout = 20.0;

pending::AgentEngine engineFromDefaults(const UserDefaults& defaults) {
  return TerminalPanels::engineFromDefault(defaults.string(kEngineDefault));
}

// The registry as the prompt delivery sees it.
PromptDelivery::Sessions sessionsPort(const std::shared_ptr<AgentSessionRegistry>& registry) {
  PromptDelivery::Sessions sessions;
  sessions.statuses = [registry] { return registry->allStatuses(); };
  sessions.ensureSession = [registry](const std::string& appID, const fs::path& cwd,
                                      const std::optional<std::string>& model) {
    return registry->ensureSession(appID, cwd.string(), model);
  };
  sessions.inject = [registry](const std::string& appID, const std::string& bytes,
                               std::optional<double> settle) -> std::int64_t {
    return static_cast<std::int64_t>(registry->inject(appID, bytes, settle));
  };
  sessions.write = [registry](const std::string& appID, const std::string& bytes) -> std::int64_t {
    return static_cast<std::int64_t>(registry->write(appID, bytes));
  };
  sessions.sendUserMessage = [registry](const std::string& appID, const std::string& text,
                                        const std::vector<std::string>& images) {
    return registry->sendMessage(appID, text, images, AgentUserMessage::Origin::injected);
  };
  return sessions;
}

// One agent kind's session registry as the container builds it.
std::shared_ptr<AgentSessionRegistry> makeSessionRegistry(AgentKind kind, AgentEngine engine,
                                                          const std::shared_ptr<ToolLocator>& locator,
                                                          const TWPaths& paths,
                                                          const std::optional<fs::path>& resourcesFolder) {
  AgentSessionRegistry::Settings settings;
  settings.kind = kind;
  settings.locator = locator;
  settings.engine = engine;
  settings.diagnosticsDir = paths.logsDirectory() / "agent-sessions";
  settings.skillPluginDir = resourcesFolder ? BundledSkills::bundledSkillsDirectory(*resourcesFolder)
                                            : BundledSkills::bundledSkillsDirectory();
  settings.idleTimeout = 1800;
  settings.reaperInterval = 60;
  settings.terminateGrace = 3;
  return std::make_shared<AgentSessionRegistry>(std::move(settings));
}

// The agent panels as the prompt delivery sees them: any thread calls, the main queue does the
// work on the container's panels (the window's once it installed them).
PromptDelivery::Panels panelsPort(const AppServices* services) {
  PromptDelivery::Panels port;
  auto onMain = [services](auto work) {
    return services->main->sync([&] { return work(*TerminalPanels::of(*services)); });
  };
  port.draft = [onMain](const std::string& key) {
    return onMain([&](TerminalPanels& panels) { return panels.openDraft(key); });
  };
  port.setDraft = [onMain](const std::string& key, const std::string& text) {
    onMain([&](TerminalPanels& panels) { panels.setOpenDraft(key, text); });
  };
  port.openSession = [onMain](const PromptDelivery::Inject& request) {
    onMain([&](TerminalPanels& panels) {
      panels.showPanel({request.kind, request.appID, request.displayName, request.cwd, request.pkg, request.isPortfolio});
    });
  };
  port.savedDraft = [onMain](const std::string& key) {
    return onMain([&](TerminalPanels& panels) { return panels.savedDraft(key).value_or(TerminalPanels::Draft{}).text; });
  };
  port.setSavedDraft = [onMain](const std::string& key, const std::string& text) {
    onMain([&](TerminalPanels& panels) {
      TerminalPanels::Draft draft = panels.savedDraft(key).value_or(TerminalPanels::Draft{});
      draft.text = text;
      panels.setSavedDraft(key, std::move(draft));
    });
  };
  return port;
}

// Each container's panels, by container.
struct PanelsTable {
  std::mutex mutex;
  std::map<const AppServices*, std::shared_ptr<TerminalPanels>> panels;
  static PanelsTable& shared() {
    static PanelsTable table;
    return table;
  }
};

UserDefaults& userDefaultsOf(const AppServices::Environment& environment) {
  return environment.userDefaults != nullptr ? *environment.userDefaults : UserDefaults::standard();
}

}  // namespace

std::shared_ptr<AppServices> AppServices::make(TWPaths paths, Environment environment) {
  std::shared_ptr<AppServices> services(new AppServices(std::move(paths), std::move(environment)));
  // The cache tells the window of its changes on the main queue, holding the container weakly.
  GitStatusCache::Deps gitDeps;
  gitDeps.changed = [weak = std::weak_ptr<AppServices>(services), queue = services->main] {
    queue->post([weak] {
      if (auto self = weak.lock()) self->notify(Property::gitStatusCache);
    });
  };
  services->gitStatusCache = std::make_shared<GitStatusCache>(std::move(gitDeps));
  return services;
}

AppServices::AppServices(TWPaths pathsValue, Environment environment)
    : paths(std::move(pathsValue)),
      main(environment.main),
      log(TWLog::logger("app-services")),
      configSnapshot(std::make_shared<ConfigSnapshotBox>()),
      storeTargetsStore(StoreTargetsStore::live(paths)),
      instanceGuard{paths.instanceLockFile()},
      gatewayHost(environment.gatewayHost ? environment.gatewayHost : makeUnavailableGatewayHost()),
      gatewayBox(std::make_shared<GatewayBox>()),
      gatewayPhase(std::make_shared<GatewayPhaseBox>()),
      rescanBox(std::make_shared<RescanBox>()),
      environment_(std::move(environment)),
      userDefaults_(userDefaultsOf(environment_)) {
  if (!environment_.termination) environment_.termination = std::make_shared<TerminationCenter>();
  if (environment_.executableDirectory.empty()) environment_.executableDirectory = platform::executableDirectory();
  if (!environment_.resourcesFolder)
    environment_.resourcesFolder = BundledSkills::defaultResourcesFolder(environment_.executableDirectory);

  // Window-facing state, the activity log and the boxes start empty; the services follow in the
  // order in which they use one another.
  shipIosRuns = std::make_shared<ShipIosRunGuard>();
  sweepCancel = std::make_shared<SweepCancelEvent>();

  bus = std::make_shared<EventBus>();
  projectLanes = std::make_shared<ProjectLanes>();
  configStore = std::make_shared<ConfigStore>(paths, bus, environment_.configFileWriter);

  const fs::path ascCache = paths.cacheDirectory("asc-cache");
  const fs::path playCache = paths.cacheDirectory("play-cache");
  scanner = std::make_shared<PortfolioScanner>(bus.get(), [snapshot = configSnapshot, ascCache, playCache] {
    ProjectReader::ScanContext context;
    if (auto config = snapshot->get()) context.ascApiKeyGlob = config->apple.ascApiKeyJsonGlob;
    context.ascCacheDir = ascCache;
    context.playCacheDir = playCache;
    return context;
  });
  watcher = std::make_shared<FSWatcher>(*bus);
  toolLocator = std::make_shared<ToolLocator>();
  deviceListCache = std::make_shared<DeviceListCache>(
      [locator = toolLocator](const std::string& projectDir, std::stop_token stop) {
        return FlutterDevices::fetch(*locator, projectDir, kDeviceListingTimeout, stop);
      },
      kDeviceListTTL, kDeviceListingTimeout);

  jobs = std::make_shared<JobManager>();
  flutterRunner = std::make_shared<FlutterRunner>(*jobs, *toolLocator, paths, kRunStopGrace);
  adbWatcher = std::make_shared<ADBDeviceWatcher>();
  usbmuxWatcher = std::make_shared<UsbmuxDeviceWatcher>();
  const pending::AgentEngine engine = engineFromDefaults(userDefaults_);
  claudeRegistry =
      makeSessionRegistry(AgentKind::claude, engine, toolLocator, paths, environment_.resourcesFolder);
  codexRegistry = makeSessionRegistry(AgentKind::codex, engine, toolLocator, paths, environment_.resourcesFolder);

  toasts = environment_.toasts ? environment_.toasts : std::make_shared<LogToasts>();
  terminalPanels = std::make_shared<pending::TerminalPanelManager>(engineFromDefaults(userDefaults_));

  apiCounter = std::make_shared<APICounter>();
  endpoints = ServiceEndpoints::read(userDefaults_);
  transport = std::make_shared<CurlHTTPTransport>(endpoints.transportOptions());
  googleCreds = std::make_shared<GoogleCreds>(transport, GoogleCreds::processEnvironment(),
                                              fs::path(TWConfig::homeDirectory()), ASCClient::systemWall,
                                              endpoints.google);
  playClient = std::make_shared<PlayClient>(
      transport, ServiceWiring::playTokens(googleCreds), apiCounter, playCache,
      [store = configStore] { return ServiceWiring::playServiceAccountPath(*store); }, PlayClient::systemMonotonic,
      PlayClient::systemWall, PlayClient::systemSleeper, endpoints.play);
  ascClient = std::make_shared<ASCClient>(
      transport, apiCounter, ascCache, [store = configStore] { return ServiceWiring::ascKeyPath(*store); },
      ASCClient::systemMonotonic, ASCClient::systemWall, ASCClient::systemSleeper, endpoints.appStoreConnect);
  ascRegister = std::make_shared<ASCRegister>(transport, apiCounter, ASCClient::systemSleeper, endpoints.appStoreConnect);
  locks = std::make_shared<LockManager>(paths.locksDirectory());
  dsymUploader = ServiceWiring::makeDsymUploader(*this);
  notifier = std::make_shared<pending::Notifier>();
  notificationRouter = std::make_shared<NotificationRouter>(main, environment_.postNotification);
  deployNotifier = DeployNotifications::make(configStore, ServiceWiring::notificationDelivery(notificationRouter));
  prefsStore = std::make_shared<TWPrefsStore>(paths);
  screenshotOrder = std::make_shared<ScreenshotOrderService>(ScreenshotOrderService::Deps::live(ascClient));
  fastlaneRunner = ServiceWiring::makeFastlaneRunner(*this);
  deployService = ServiceWiring::makeDeployService(*this);
  {
    PreflightRunner::Deps deps;
    deps.preflightScript = [this] {
      std::optional<fs::path> skillsFolder;
      if (auto shipped = bundledSkillsDirectory()) skillsFolder = *shipped / "skills";
      return ServiceWiring::preflightScript(*configStore, skillsFolder);
    };
    deps.serviceAccountPath = [store = configStore] { return ServiceWiring::playServiceAccountPath(*store); };
    deps.serviceAccountGlob = [store = configStore] { return ServiceWiring::serviceAccountGlob(*store); };
    deps.ascKeyPath = [store = configStore] { return ServiceWiring::ascKeyPath(*store); };
    deps.ascKeyGlob = [store = configStore] { return ServiceWiring::ascKeyGlob(*store); };
    deps.isAndroidDeployLocked = [locks = locks](const std::string& appId) {
      return ServiceWiring::isAndroidDeployLocked(*locks, appId);
    };
    deps.loginShellPATH = [locator = toolLocator] { return ServiceWiring::loginShellPATH(*locator); };
    preflightRunner = std::make_shared<PreflightRunner>(std::move(deps));
  }
  secretStore = makeSecretServiceStore("Tidewell");
  sharedUploadKeyStore = std::make_shared<SharedUploadKeyStore>(paths, secretStore);
  ascBundleIds = std::make_shared<ASCBundleIDs>(transport, ASCClient::systemSleeper, endpoints.appStoreConnect);

  buildPullServices();
  metadataPush = std::make_shared<MetadataPushService>(MetadataPushService{MetadataPushService::storeDeps(playClient, ascClient)});
  metadataPushFlight = std::make_shared<MetadataPushFlow::Flight>();
  reviewReplyPush = ReviewsWiring::replyPush(playClient, ascClient, paths.root(), bus);
  questionnaires =
      QuestionnairesWiring::make(configSnapshot, environment_.resourcesFolder, toolLocator, ascClient, playClient, bus);
  privacyService = std::make_shared<PrivacyService>(PrivacyWiring::make(configStore));
  admobService = std::make_shared<AdmobService>(AdmobWiring::serviceDeps(
      {configSnapshot, configStore, scanner, googleCreds,
       std::make_shared<AdmobClient>(transport, AdmobClient::Sleeper([](double seconds) { ASCClient::systemSleeper(seconds, {}); }),
                                     endpoints.google),
       std::make_shared<AdmobReportCache>(), paths.root()}));
  {
    PlayInsightsWiring::Inputs inputs{
        configStore,
        scanner,
        googleCreds,
        std::make_shared<PlayInsightsGCSClient>(transport, ASCClient::systemSleeper, endpoints.play.storageBase),
        std::make_shared<PlayInsightsCsvCache>(),
        paths.root()};
    playInsightsService = std::make_shared<PlayInsightsService>(PlayInsightsWiring::serviceDeps(inputs));
    playInsightsProvisioning =
        std::make_shared<const PlayInsightsProvisioning::Deps>(PlayInsightsWiring::provisioningDeps(inputs));
  }
  flutterfireRunner = std::make_shared<FlutterfireRunner>(FirebaseHooks::flutterfireRunnerDeps(toolLocator));
  CrashWiring::Inputs crashInputs{configSnapshot, configStore, scanner, googleCreds,
                                  std::make_shared<GcpBootstrapClient>(
                                      transport, [](double seconds) { ASCClient::systemSleeper(seconds, {}); },
                                      GcpBootstrapClient::systemJitter, endpoints.google),
                                  bus, paths.root()};
  crashesService = std::make_shared<CrashesService>(CrashWiring::serviceDeps(crashInputs));
  crashAggregator = std::make_shared<CrashAggregator>(CrashWiring::aggregatorDeps(crashInputs));
  reviewAggregator = ReviewsWiring::aggregator(configStore, scanner, playClient, ascClient, bus);
  csBatch = ReviewsWiring::batch(scanner, reviewReplyPush);
  UsageWiring::Inputs usageInputs{configSnapshot,
                                  configStore,
                                  scanner,
                                  googleCreds,
                                  crashInputs.cloud,
                                  std::make_shared<FirebaseProvisioningClient>(
                                      transport, [](double seconds) { ASCClient::systemSleeper(seconds, {}); },
                                      endpoints.google),
                                  std::make_shared<GaDataClient>(transport, endpoints.google),
                                  paths.root()};
  dauService = std::make_shared<DauService>(UsageWiring::serviceDeps(usageInputs));
  {
    FirebaseService::Deps deps;
    deps.loadUserADCToken = [credentials = googleCreds] { return credentials->userToken().token; };
    deps.client = usageInputs.firebase;
    deps.which = [locator = toolLocator](const std::string& tool) { return ServiceWiring::which(*locator, tool); };
    deps.checkFlutterfire = [locator = toolLocator] { return FirebaseHooks::checkFlutterfire(*locator); };
    deps.checkPod = [locator = toolLocator] { return FirebaseHooks::checkPod(*locator); };
    deps.checkXcodeprojGem = [locator = toolLocator] { return FirebaseHooks::checkXcodeprojGem(*locator); };
    deps.oauthClientPath = [snapshot = configSnapshot] { return ServiceWiring::oauthClientPath(*snapshot); };
    firebaseService = std::make_shared<FirebaseService>(std::move(deps));
  }
  {
    FirebaseCreateRunner::Deps deps;
    deps.loadUserADCToken = [credentials = googleCreds] { return credentials->userToken().token; };
    deps.client = usageInputs.firebase;
    deps.sleep = ASCClient::systemSleeper;
    deps.reauthCommand = [snapshot = configSnapshot] { return FirebaseHooks::reauthCommand(*snapshot); };
    firebaseCreateRunner = std::make_shared<FirebaseCreateRunner>(std::move(deps));
  }
  dauPortfolio = std::make_shared<DauPortfolio>(UsageWiring::portfolioDeps(usageInputs, dauService));
  competitorsService =
      CompetitorsWiring::service(configSnapshot, transport, endpoints.iTunes, paths.root() / "competitor-cache");
  promptDelivery = std::make_shared<PromptDelivery>(sessionsPort(claudeRegistry), sessionsPort(codexRegistry),
                                                    panelsPort(this));
  {
    HandoffWiring::Inputs inputs;
    inputs.config = configSnapshot;
    inputs.lanes = projectLanes;
    inputs.delivery = promptDelivery;
    inputs.claudeRegistry = claudeRegistry;
    inputs.codexRegistry = codexRegistry;
    inputs.locator = toolLocator;
    inputs.configStore = configStore;
    inputs.competitors = competitorsService;
    const fs::path resources = *environment_.resourcesFolder;
    inputs.resourcesFolder = resources;
    const PortfolioAggregates::Deps aggregates =
        HealthWiring::aggregatesDeps(scanner, paths.root(), {admobService, playInsightsService, dauPortfolio});
    inputs.rankedApps = [aggregates] {
      return ContextHooks::rankedAppsJSON([&] { return PortfolioAggregates::collect(aggregates); },
                                          [](const PortfolioAggregates& collected) { return collected.rankedApps(); },
                                          [](const auto& app) { return app.json(); });
    };
    inputs.digestSummary = [aggregates] { return PortfolioAggregates::collect(aggregates).json(); };
    inputs.stagingFolder = paths.cacheDirectory("handoffs");
    handoffs = HandoffWiring::make(std::move(inputs));
    HandoffWiring::wireSkillPrompts(*csBatch, *competitorsService, promptDelivery, configSnapshot,
                                    resources);
  }
  runCoordinator = std::make_shared<RunCoordinator>(*flutterRunner, bus.get());
  storeStateRefresh = std::make_shared<StoreStateRefreshFlow>(StoreStateRefreshWiring::deps(
      ascClient, playClient, [box = rescanBox] { box->get()(); },
      [toasts = toasts](const std::string& title, const std::string& detail) {
        toasts->show(ToastTone::info, title, detail);
      },
      paths.jobsDirectory(), [] { return std::chrono::system_clock::now(); }, bus,
      [service = questionnaires](const fs::path& project, const IosStoreState& state) {
        service->reconcileSubmissions(project, state, std::chrono::system_clock::now());
      }));
  attentionService =
      std::make_shared<AttentionService>(HealthWiring::attentionDeps(configStore, scanner, paths.root()));
  portfolioSync = std::make_shared<PortfolioSync>(HealthWiring::portfolioSyncDeps(
      {configStore, configSnapshot, scanner, playClient, ascClient, paths.root()}));
  portfolioRefresh = std::make_shared<PortfolioRefreshMonitor>(PortfolioRefreshMonitor::Deps{
      portfolioSync,
      [toasts = toasts](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
        toasts->show(tone, title, detail);
      },
      [box = rescanBox] { box->get()(); }});
  DoctorReportRunner::Inputs doctorInputs;
  doctorInputs.configStore = configStore;
  doctorInputs.paths = paths;
  doctorInputs.toolLocator = toolLocator;
  doctorInputs.scanner = scanner;
  doctorInputs.gatewayBox = gatewayBox;
  doctorInputs.configSnapshot = configSnapshot;
  doctorInputs.resourcesFolder = environment_.resourcesFolder;
  DoctorReportRunner::bindGoogle(doctorInputs, googleCreds,
                                 std::make_shared<AdmobClient>(transport, AdmobClient::Sleeper([](double seconds) { ASCClient::systemSleeper(seconds, {}); }),
                                                               endpoints.google));
  doctorService = std::make_shared<DoctorService>(
      DoctorService::Deps{paths.root(), DoctorReportRunner::runReportFunction(std::move(doctorInputs))});
  loginStatus = makeLoginStatus();
  certWatchdog = std::make_shared<CertWatchdogService>(paths.root());
  notifications = std::make_shared<InProcessNotifications>();
  gitOpChains = std::make_shared<GitOperationChains>();
  rescanTask_ = std::make_unique<DebouncedTask>(main, environment_.debounceSleep);
  configReloadTask_ = std::make_unique<DebouncedTask>(main, environment_.debounceSleep);
  makeUpdater();
}

AppServices::~AppServices() {
  TerminalPanels::forget(*this);
  // The sweep loop waits on the cancel event, not on its stop token.
  sweepCancel->set();
  if (portfolioRefresh) portfolioRefresh->shutdown();
  configFileSource_.reset();
  rescanTask_.reset();
  configReloadTask_.reset();
  // Tool handlers hold the gateway box, and the gateway holds the handlers: letting go of the
  // gateway here ends that circle.
  gatewayBox->set({});
  agentGateway_.reset();
}

// ---- Agent panels ----

TerminalPanels::Inputs TerminalPanels::inputsOf(const AppServices& services) {
  Inputs inputs;
  inputs.claudeRegistry = services.claudeRegistry;
  inputs.codexRegistry = services.codexRegistry;
  inputs.toasts = services.toasts;
  inputs.main = services.main;
  inputs.preferredEngine = services.terminalPanels->preferredEngine;
  inputs.dataRoot = services.paths.root();
  return inputs;
}

std::shared_ptr<TerminalPanels> TerminalPanels::of(const AppServices& services) {
  PanelsTable& table = PanelsTable::shared();
  std::lock_guard lock(table.mutex);
  auto& panels = table.panels[&services];
  if (!panels) panels = std::make_shared<TerminalPanels>(inputsOf(services));
  return panels;
}

void TerminalPanels::install(const AppServices& services, std::shared_ptr<TerminalPanels> panels) {
  PanelsTable& table = PanelsTable::shared();
  std::lock_guard lock(table.mutex);
  table.panels[&services] = std::move(panels);
}

void TerminalPanels::forget(const AppServices& services) {
  std::shared_ptr<TerminalPanels> gone;
  PanelsTable& table = PanelsTable::shared();
  {
    std::lock_guard lock(table.mutex);
    auto node = table.panels.extract(&services);
    if (!node.empty()) gone = std::move(node.mapped());
  }
  // Dropped outside the lock: the window's panels close their windows as they go.
}

// ---- Observation ----

std::uint64_t AppServices::addObserver(Observer observer) {
  std::lock_guard lock(observerMutex_);
  const std::uint64_t token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void AppServices::removeObserver(std::uint64_t token) {
  std::lock_guard lock(observerMutex_);
  observers_.erase(token);
}

void AppServices::notify(Property property) {
  std::vector<Observer> observers;
  {
    std::lock_guard lock(observerMutex_);
    for (auto& [token, observer] : observers_) observers.push_back(observer);
  }
  for (auto& observer : observers) observer(property);
}

// ---- Observed state ----

AppServices::Phase AppServices::phase() const {
  return main->sync([&] { return phase_; });
}
std::optional<TWConfig> AppServices::config() const {
  return main->sync([&] { return config_; });
}
std::optional<ScanResult> AppServices::scan() const {
  return main->sync([&] { return scan_; });
}
std::map<std::string, StoreTargets> AppServices::storeTargets() const {
  return main->sync([&] { return storeTargets_; });
}
bool AppServices::isScanning() const {
  return main->sync([&] { return isScanning_; });
}
std::optional<AppServices::ImportOffer> AppServices::importOffer() const {
  return main->sync([&] { return importOffer_; });
}
bool AppServices::bootPausedForImport() const {
  return main->sync([&] { return bootPausedForImport_; });
}
bool AppServices::legacyToolDetected() const {
  return main->sync([&] { return legacyToolDetected_; });
}
bool AppServices::terminationHookInstalled() const {
  return main->sync([&] { return terminationHookInstalled_; });
}
bool AppServices::errorJournalInstalled() const {
  return main->sync([&] { return errorJournalInstalled_; });
}
std::shared_ptr<AgentGatewayHandle> AppServices::agentGateway() const {
  return main->sync([&] { return agentGateway_; });
}
std::optional<std::string> AppServices::agentGatewayError() const {
  return main->sync([&] { return agentGatewayError_; });
}
std::optional<std::string> AppServices::agentSocketPath() const {
  return main->sync([&] { return agentSocketPath_; });
}
bool AppServices::busTaskRunning() const {
  return main->sync([&] { return busTask_.joinable(); });
}
bool AppServices::sweepTaskRunning() const {
  return main->sync([&] { return sweepTask_.joinable(); });
}
bool AppServices::configWatcherRunning() const {
  return main->sync([&] { return configFileSource_ != nullptr; });
}
std::vector<AppServices::GitActivity> AppServices::gitActivities() const {
  return main->sync([&] { return gitActivities_; });
}
std::set<std::string> AppServices::agentSendsInFlight() const {
  return main->sync([&] { return agentSendsInFlight_; });
}
std::int64_t AppServices::runDeviceChangeCount() const {
  return main->sync([&] { return runDeviceChanges_.count(); });
}
std::optional<AppServices::RunDeviceChange> AppServices::lastRunDeviceChange() const {
  return main->sync([&] { return lastRunDeviceChange_; });
}
SequencedChanges<AppServices::RunDeviceChange>::Since AppServices::runDeviceChangesSince(std::int64_t seen) const {
  return main->sync([&] { return runDeviceChanges_.since(seen); });
}
std::int64_t AppServices::runStateChangeCount() const {
  return main->sync([&] { return runStateChanges_.count(); });
}
SequencedChanges<AppServices::StoreStateChange>::Since AppServices::storeStateChangesSince(std::int64_t seen) const {
  return main->sync([&] { return storeStateChanges_.since(seen); });
}
SequencedChanges<AppServices::RunStateChange>::Since AppServices::runStateChangesSince(std::int64_t seen) const {
  return main->sync([&] { return runStateChanges_.since(seen); });
}
std::weak_ptr<NavigationModel> AppServices::navigation() const {
  return main->sync([&] { return navigation_; });
}
std::optional<AppServices::DetailMemory> AppServices::detailMemory(const std::string& appId) const {
  return main->sync([&]() -> std::optional<DetailMemory> {
    auto it = detailMemory_.find(appId);
    if (it == detailMemory_.end()) return std::nullopt;
    return it->second;
  });
}
void AppServices::rememberDetail(const std::string& appId, DetailMemory memory) {
  main->sync([&] { detailMemory_[appId] = std::move(memory); });
}
void AppServices::setNavigation(std::weak_ptr<NavigationModel> navigation) {
  main->sync([&] { navigation_ = std::move(navigation); });
}

void AppServices::setStoreTargets(std::map<std::string, StoreTargets> targets) {
  main->sync([&] { store(storeTargets_, std::move(targets), Property::storeTargets); });
}

// ---- Configuration writes ----

bool AppServices::configsDiffer(const std::optional<TWConfig>& a, const std::optional<TWConfig>& b) {
  if (!a && !b) return false;
  if (!a || !b) return true;
  return !(*a == *b);
}

void AppServices::setConfig(std::optional<TWConfig> config) {
  main->sync([&] { setConfigOnMain(std::move(config)); });
}

void AppServices::setConfigOnMain(std::optional<TWConfig> config) {
  const bool changed = configsDiffer(config_, config);
  config_ = std::move(config);
  if (changed) notify(Property::config);
  configDidChange();
}

void AppServices::configDidChange() {
  configSnapshot->set(config_);
  // Sessions started later see the new settings; the refresh runs after the write returns.
  main->post([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->refreshSessionEnvironmentOnMain();
  });
}

void AppServices::refreshSessionEnvironment() {
  main->sync([&] { refreshSessionEnvironmentOnMain(); });
}

void AppServices::refreshSessionEnvironmentOnMain() {
  auto variables = skillEnvironment(twExecutable());
  if (agentSocketPath_) variables[std::string(AgentEnvironment::socket)] = *agentSocketPath_;
  claudeRegistry->setChildEnvironmentExtras(variables);
  codexRegistry->setChildEnvironmentExtras(variables);
}

std::map<std::string, std::string> AppServices::skillEnvironment(const fs::path& twExecutableLocation) {
  return main->sync([&] {
    const TWPrefs prefs = prefsStore->load();
    std::optional<TWConfig> config;
    try {
      config = configStore->ensureLoaded();
    } catch (const std::exception&) {
      config = config_;
    }
    std::optional<fs::path> skillsFolder;
    if (auto shipped = bundledSkillsDirectory()) skillsFolder = *shipped / "skills";
    EnvironmentSet variables = SkillEnvironment::variables(config, prefs.defaultKeystoreDir, skillsFolder,
                                                           twExecutableLocation);
    SkillEnvironment::addApplicationValues(variables, prefs.appleTeamId, prefs.appleIdEmail,
                                           paths.googlePlayKeysDirectory());
    return std::map<std::string, std::string>(variables.begin(), variables.end());
  });
}

// ---- Facts of the running application ----

fs::path AppServices::twExecutable() const { return HelperLocation::helperExecutable(environment_.executableDirectory); }

fs::path AppServices::resourcesFolder() const { return *environment_.resourcesFolder; }

std::optional<fs::path> AppServices::bundledSkillsDirectory() const {
  return BundledSkills::bundledSkillsDirectory(*environment_.resourcesFolder);
}

std::string AppServices::bundleVersion() const {
  if (environment_.buildNumber && !environment_.buildNumber->empty()) return *environment_.buildNumber;
  if (environment_.shortVersion && !environment_.shortVersion->empty()) return *environment_.shortVersion;
  return "0";
}

std::optional<std::string> AppServices::versionText(const std::optional<std::string>& shortVersion,
                                                    const std::optional<std::string>& build) {
  std::string text;
  if (shortVersion) text = *shortVersion;
  if (build) {
    if (!text.empty()) text += " ";
    text += "(" + *build + ")";
  }
  if (text.empty()) return std::nullopt;
  return text;
}

std::shared_ptr<LoginStatusService> AppServices::makeLoginStatus() {
  LoginProbeWiring::Inputs inputs;
  inputs.configStore = configStore;
  inputs.toolLocator = toolLocator;
  inputs.dataRoot = paths.root();
  LoginProbeWiring::bindGoogleCreds(inputs, googleCreds);
  inputs.pingASC = [transport = transport, root = endpoints.appStoreConnect, counter = apiCounter](
                       const AscKeyWrapper& key) { return LoginStatusService::pingASC(key, *transport, root, counter.get()); };
  // No keychain of signing identities on this platform: the list is empty.
  inputs.signingCertificates = [] { return std::vector<LoginProbeEngine::SigningCertificate>{}; };
  return std::make_shared<LoginStatusService>(LoginStatusService::Deps{
      paths.stateDirectory() / "login-status.json", LoginProbeWiring::makeEngineFunction(std::move(inputs))});
}

}  // namespace tw
