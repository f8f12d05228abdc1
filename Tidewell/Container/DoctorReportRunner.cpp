#include "Tidewell/Container/DoctorReportRunner.hpp"

#include "TWCore/CurrentEnvironment.hpp"
#include "TWDomain/Onboarding/AgentSurfaceDoctor.hpp"

#include <unistd.h>

#include <chrono>

#include "TWCore/BundledSkills.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Metadata/PullDownloads.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWIntegrations/AppStoreConnect/ASCJWT.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "TWIntegrations/Google/AdmobClient.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "Tidewell/Bindings/HelperProbe.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"
#include "agent-protocol/SocketPing.hpp"

namespace tw::DoctorReportRunner {
namespace fs = std::filesystem;

namespace {

template <class F>
auto required(const F& function, const char* what) {
  if (!function) throw std::runtime_error(std::string(what) + " is not available");
  return function;
}

}  // namespace

std::map<std::string, std::string> runEnvironment(const std::optional<std::string>& loginPATH) {
  std::map<std::string, std::string> environment = currentEnvironment();
  if (loginPATH) environment["PATH"] = *loginPATH;
  return environment;
}

std::string agentSocketPath(const TWConfig& config, const TWPaths& paths) {
  const TWConfig::Agent agent = config.effectiveAgent();
  if (agent.socketPath && !agent.socketPath->empty()) return *agent.socketPath;
  return (paths.root() / "run" / "agent.sock").string();
}

AgentSurfaceInputs agentSurfaceInputs(const fs::path& home, const std::optional<std::string>& buildNumber,
                                      const std::string& socketPath, bool listening,
                                      const std::optional<std::string>& gatewayError) {
  AgentSurfaceInputs inputs;
  inputs.helperLink = home / ".local/bin/tw";
  inputs.installedBundle = HelperProbe::stableAppPath();
  inputs.bundleVersion = buildNumber.value_or("0");
  inputs.home = home;
  inputs.enabled = true;
  inputs.socketPath = socketPath;
  inputs.listening = listening;
  inputs.gatewayError = gatewayError;
  return inputs;
}

DoctorSection agentSurfaceSection(const AgentSurfaceInputs& inputs,
                                  const std::function<bool(const std::string& socketPath)>& ping) {
  AgentSurfaceDoctor::Inputs doctorInputs;
  doctorInputs.socketPath = inputs.socketPath;
  doctorInputs.listening = inputs.listening;
  doctorInputs.gatewayError = inputs.gatewayError;
  doctorInputs.helperLink = inputs.helperLink;
  doctorInputs.installedBundle = inputs.installedBundle;
  doctorInputs.bundleVersion = inputs.bundleVersion;
  doctorInputs.home = inputs.home;
  doctorInputs.enabled = inputs.enabled;
  return AgentSurfaceDoctor::run(doctorInputs, [&] { return ping && ping(inputs.socketPath); });
}

DoctorProbeEngine::Deps makeDeps(const Inputs& inputs, const TWConfig& config,
                                 const std::map<std::string, std::string>& environment) {
  const fs::path root = inputs.paths.root();
  const fs::path home = inputs.home.empty() ? fs::path(TWConfig::homeDirectory()) : inputs.home;
  const std::optional<fs::path> resources = inputs.resourcesFolder;
  auto skillsRoot = [resources]() -> std::optional<fs::path> {
    return resources ? BundledSkills::skillsDirectory(*resources) : BundledSkills::skillsDirectory();
  };

  // Checked once: the answer holds for the whole run.
  bool adcExists = false;
  if (inputs.adcFile) {
    std::error_code error;
    adcExists = fs::exists(inputs.adcFile(), error);
  }

  DoctorProbeEngine::Deps deps;
  deps.playSAGlob = config.serviceAccountJsonGlob.value_or("");
  deps.playSAPath = config.resolvedServiceAccountJson();
  deps.googleSAPath = inputs.configSnapshot ? ServiceWiring::googleServiceAccountPath(*inputs.configSnapshot)
                                            : std::nullopt;
  deps.ascKeyGlob = config.apple.ascApiKeyJsonGlob;
  deps.preferredAccount = config.google.preferredAccount.value_or("");
  for (const auto& portfolioRoot : config.portfolioRoots)
    deps.portfolioRootPaths.push_back(TWConfig::canonicalPath(portfolioRoot.path));
  for (const auto& [name, path] : BundledSkills::scriptPaths(config.skills, skillsRoot())) deps.skillsMap[name] = path;
  deps.bundledSkillsRoot = skillsRoot;
  deps.loadDauSA = [f = inputs.analyticsToken](const std::string& key) { required(f, "Google credentials")(key); };
  deps.loadCrashlyticsSA = [f = inputs.cloudPlatformToken](const std::string& key) {
    required(f, "Google credentials")(key);
  };
  deps.loadPlaySA = [f = inputs.playToken](const std::string& key) { required(f, "Google credentials")(key); };
  deps.loadUserADC = [f = inputs.userToken] { return required(f, "Google credentials")(); };
  deps.introspectScope = [f = inputs.tokenScope](const std::string& token) { return required(f, "AdMob")(token); };
  deps.adcFixCommand = [client = config.google.userOauthClientJson, home] {
    return GoogleCreds::adcLoginCommand(client, home);
  };
  deps.discoverASCKeys = [](const std::string& glob) { return P8Keystore::listKeyFiles(glob); };
  deps.ascKeyID = [](const std::string& path) {
    const auto description = P8Keystore::describeKey(path);
    auto id = description.find("key_id");
    return id == description.end() ? std::string() : id->second;
  };
  deps.ascKeyPath = [glob = config.apple.ascApiKeyJsonGlob] { return P8Keystore::resolveKeyPath(glob); };
  deps.loadASCKey = [](const std::string& path) { return P8Keystore::readWrapper(path); };
  deps.mintJWT = [](const AscKeyWrapper& key) {
    ASCJWT::mint(key.keyID, key.issuerID, key.pem, std::chrono::system_clock::now());
  };
  deps.which = [locator = inputs.toolLocator](const std::string& name) {
    return ServiceWiring::doctorWhich(*locator, name);
  };
  auto resolution = [root, environment] {
    return PullDownloads::resolve(root, environment, PullDownloads::defaultGemLocations(), std::nullopt,
                                  std::nullopt, fs::path("/"));
  };
  deps.resolveFastlane = [resolution] { return resolution().resolution; };
  deps.resolvePullFastlane = resolution;
  deps.resolveADB = [locator = inputs.toolLocator] { return locator->locate(Tool::adb); };
  // Xcode, CocoaPods and Homebrew are macOS tools: elsewhere their probes are skipped.
#ifdef __APPLE__
  deps.isDarwin = true;
#else
  deps.isDarwin = false;
#endif
  deps.xcodeDeveloperDir = [] { return ServiceWiring::xcodeDeveloperDir(); };
  deps.adcFileExists = [adcExists] { return adcExists; };
  const std::vector<PortfolioScanner::Root> roots = PortfolioScanner::rootsOf(config);
  deps.scanApps = [scanner = inputs.scanner, roots, exclude = config.excludeDirs] {
    std::vector<DoctorProbeEngine::AppRow> rows;
    if (!scanner) return rows;
    scanner->scan(roots, exclude);
    for (const auto& entry : scanner->scannedApps()) rows.push_back({entry.appID, entry.projectPath});
    return rows;
  };
  deps.scanWarnings = [scanner = inputs.scanner, roots, exclude = config.excludeDirs] {
    return scanner ? scanner->scan(roots, exclude).warnings : std::vector<std::string>{};
  };
  // The screenshot-order summary needs the release history and the screenshot-order report,
  // which this build does not have yet: no lines.
  deps.iosScreenshotOrderWarnings = [] { return std::vector<std::string>{}; };
  deps.androidFastfileVersion = [](const fs::path& project) { return ProjectReader::androidFastfileVersion(project); };
  deps.iosFastfileVersion = [](const fs::path& project) { return ProjectReader::iosFastfileVersion(project); };
  deps.probeTimeout = 25.0;
  deps.flights = inputs.flights;
  deps.now = [] { return std::chrono::system_clock::now(); };

  const std::string socketPath = agentSocketPath(config, inputs.paths);
  const bool enabled = config.effectiveAgent().enabled;
  deps.agentSection = [inputs, socketPath, enabled, home]() -> std::optional<DoctorSection> {
    bool listening = false;
    std::optional<std::string> gatewayError;
    if (inputs.gatewayBox) {
      if (auto gateway = inputs.gatewayBox->get().gateway) listening = gateway->listening();
      gatewayError = inputs.gatewayBox->get().error;
    }
    AgentSurfaceInputs surface = inputs.makeAgentSurfaceInputs
                                     ? inputs.makeAgentSurfaceInputs(socketPath, listening, gatewayError)
                                     : agentSurfaceInputs(home, std::nullopt, socketPath, listening, gatewayError);
    surface.enabled = enabled;
    auto ping = [](const std::string& path) { return SocketPing::ping(path, std::chrono::seconds(3)); };
    if (inputs.agentSurfaceDoctor) return inputs.agentSurfaceDoctor(surface, ping);
    return agentSurfaceSection(surface, ping);
  };
  return deps;
}

void bindGoogle(Inputs& inputs, std::shared_ptr<GoogleCreds> credentials, std::shared_ptr<AdmobClient> admob) {
  inputs.adcFile = [credentials] { return credentials->adcFileURL(); };
  inputs.analyticsToken = [credentials](const std::string& key) { credentials->analyticsToken(key); };
  inputs.cloudPlatformToken = [credentials](const std::string& key) { credentials->cloudPlatformToken(key); };
  inputs.playToken = [credentials](const std::string& key) { credentials->playToken(key); };
  inputs.userToken = [credentials] { return credentials->userToken().token; };
  inputs.tokenScope = [admob](const std::string& token) { return admob->tokenInfo(token).scope.value_or(""); };
}

DoctorReport runReport(const Inputs& inputs) {
  TWConfig config;
  try {
    config = inputs.configStore->ensureLoaded();
  } catch (const std::exception& failure) {
    return DoctorProbeEngine::unreadableConfigReport(inputs.paths.configFile(), failure,
                                                     std::chrono::system_clock::now());
  }
  const auto environment = runEnvironment(ServiceWiring::loginShellPATH(*inputs.toolLocator));
  return DoctorProbeEngine(makeDeps(inputs, config, environment)).run();
}

std::function<DoctorReport()> runReportFunction(Inputs inputs) {
  return [inputs = std::move(inputs)] { return runReport(inputs); };
}

}  // namespace tw::DoctorReportRunner
