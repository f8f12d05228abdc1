#include "Tidewell/Container/ServiceWiring.hpp"
#include "Tidewell/Container/NotificationRouter.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "TWCore/AppID.hpp"
#include "TWCore/BundledSkills.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWCore/CurrentEnvironment.hpp"
#include "TWCore/EventBus.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWError.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::ServiceWiring {

namespace fs = std::filesystem;

namespace {

std::optional<TWConfig> loaded(ConfigStore& store) {
  try {
    return store.ensureLoaded();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

// ---- Core, clients and deploy ----

std::optional<std::string> playServiceAccountPath(ConfigStore& store) {
  auto config = loaded(store);
  return config ? config->resolvedServiceAccountJson() : std::nullopt;
}

std::optional<std::string> ascKeyPath(ConfigStore& store) {
  auto config = loaded(store);
  return P8Keystore::resolveKeyPath(config ? std::optional<std::string>(config->apple.ascApiKeyJsonGlob) : std::nullopt);
}

std::optional<std::string> serviceAccountGlob(ConfigStore& store) {
  auto config = loaded(store);
  return config ? config->serviceAccountJsonGlob : std::nullopt;
}

std::optional<std::string> ascKeyGlob(ConfigStore& store) {
  auto config = loaded(store);
  return config ? std::optional<std::string>(config->apple.ascApiKeyJsonGlob) : std::nullopt;
}

std::optional<std::string> loginShellPATH(ToolLocator& locator) {
  auto path = locator.loginShellPATH();
  if (!path || path->empty()) return std::nullopt;
  return path;
}

std::map<std::string, std::string> childEnvironment(ToolLocator& locator) {
  auto environment = currentEnvironment();
  if (auto path = loginShellPATH(locator)) environment["PATH"] = *path;
  return environment;
}

std::pair<bool, bool> notifierGates(ConfigStore& store) {
  auto config = loaded(store);
  if (!config) return {true, true};
  return {config->notifications.enabled, config->notifications.deploy};
}

decltype(Notifier::deliver) notificationDelivery(std::shared_ptr<NotificationRouter> router) {
  return [router = std::move(router)](const std::string& title, const std::string& body,
                                      const std::map<std::string, std::string>& userInfo) {
    router->post(title, body, userInfo);
  };
}

bool iosAutoUploadDsyms(ConfigStore& store) {
  auto config = loaded(store);
  return config ? config->apple.autoUploadDsyms.value_or(true) : true;
}

std::optional<std::string> preflightScript(ConfigStore& store, const std::optional<fs::path>& skillsFolder) {
  auto config = loaded(store);
  return BundledSkills::scriptPath("preflight_check", config ? config->skills : BundledSkills::ScriptOverrides{},
                                   skillsFolder);
}

bool isAndroidDeployLocked(const LockManager& locks, const std::string& appId) {
  return locks.holder(appId, "android").has_value();
}

void postDeployRescan(PortfolioScanner& scanner, const RescanBox& rescan, EventBus& bus, const std::string& platform,
                      const std::string& identifier) {
  scanner.invalidate();
  rescan();
  auto result = scanner.lastResult();
  if (!result) return;
  for (const auto& app : result->apps) {
    const std::optional<std::string>& id = platform == "android" ? app.androidApplicationId : app.iosBundleId;
    if (id && *id == identifier) bus.publish(TWEvent::StoreStateUpdated{app.id, platform});
  }
}

// ---- Domain services ----

std::optional<std::string> googleServiceAccountPath(const ConfigSnapshotBox& snapshot) {
  auto config = snapshot.get();
  if (!config) return std::nullopt;
  std::optional<std::string> candidate =
      config->google.serviceAccountJson ? config->google.serviceAccountJson : config->resolvedServiceAccountJson();
  if (!candidate || !fileExists(*candidate)) return std::nullopt;
  return candidate;
}

std::function<std::optional<std::string>()> googleServiceAccountPathReader(std::shared_ptr<ConfigSnapshotBox> snapshot) {
  return [snapshot = std::move(snapshot)] { return googleServiceAccountPath(*snapshot); };
}

std::string serviceAccountEmail(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TWError::ioFailed("could not read " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const JSONValue json = JSONValue::parse(bytes);
  const JSONValue* email = json["client_email"];
  if (email == nullptr) return {};
  return email->stringValue().value_or("");
}

AppListing appListing(ConfigStore& store, PortfolioScanner& scanner) {
  std::vector<PortfolioScanner::Root> roots;
  std::vector<std::string> exclude;
  if (auto config = loaded(store)) {
    roots = PortfolioScanner::rootsOf(*config);
    exclude = config->excludeDirs;
  }
  AppListing listing;
  listing.apps = scanner.scan(roots, exclude).apps;
  for (const auto& entry : scanner.scannedApps()) listing.folders.emplace_back(entry.appID, entry.projectPath);
  return listing;
}

std::optional<std::string> which(ToolLocator& locator, const std::string& name) {
  return AppServices::executablePath(name, loginShellPATH(locator));
}

std::map<std::string, std::string> toolProbeEnvironment(ToolLocator& locator) {
  return AppServices::environmentPrependingPath(loginShellPATH(locator));
}

std::optional<std::string> skillScriptPath(const ConfigSnapshotBox& snapshot, const std::optional<fs::path>& skillsFolder,
                                           const std::string& name) {
  auto config = snapshot.get();
  return BundledSkills::scriptPath(name, config ? config->skills : BundledSkills::ScriptOverrides{}, skillsFolder);
}

std::optional<std::pair<fs::path, std::string>> githubPages(const ConfigSnapshotBox& snapshot) {
  auto config = snapshot.get();
  if (!config || !config->githubPages || config->githubPages->repo.empty()) return std::nullopt;
  if (!fileExists(config->githubPages->repo)) return std::nullopt;
  return std::make_pair(fs::path(config->githubPages->repo), config->githubPages->baseUrl);
}

std::string copyrightHolder(const ConfigSnapshotBox& snapshot) {
  auto config = snapshot.get();
  return config ? config->apple.copyrightHolder.value_or("") : std::string();
}

std::string reviewEmail(const ConfigSnapshotBox& snapshot) {
  auto config = snapshot.get();
  if (!config || !config->apple.reviewContact) return {};
  return config->apple.reviewContact->emailAddress;
}

std::optional<std::string> preferredAccount(const ConfigSnapshotBox& snapshot) {
  auto config = snapshot.get();
  return config ? config->google.preferredAccount : std::nullopt;
}

std::optional<std::string> oauthClientPath(const ConfigSnapshotBox& snapshot) {
  auto config = snapshot.get();
  return config ? config->google.userOauthClientJson : std::nullopt;
}

std::vector<SweepApp> sweepApps(const AppListing& listing) {
  std::map<std::string, fs::path> folders;
  for (const auto& [id, folder] : listing.folders) folders.emplace(id, folder);  // the first folder stays
  std::vector<SweepApp> apps;
  for (const auto& app : listing.apps) {
    auto folder = folders.find(app.id);
    if (folder != folders.end()) apps.push_back({app.id, app.androidApplicationId, folder->second});
  }
  return apps;
}

bool playConfigured(const ConfigSnapshotBox& snapshot) {
  auto config = snapshot.get();
  return config && config->resolvedServiceAccountJson().has_value();
}

bool ascConfigured(const ConfigSnapshotBox& snapshot) {
  auto config = snapshot.get();
  return config && P8Keystore::resolveKeyPath(config->apple.ascApiKeyJsonGlob).has_value();
}

CompetitorDefaults competitorDefaults(const ConfigSnapshotBox& snapshot) {
  auto config = snapshot.get();
  if (!config || !config->competitors) return {};
  return {config->competitors->defaultCountry, config->competitors->defaultLang,
          config->competitors->playScrapingEnabled};
}

fs::path resolveAppRoot(const PortfolioScanner& scanner, const std::string& appId) {
  AppID::validate(appId);
  auto app = scanner.scannedApp(appId);
  if (!app) throw TWError::ioFailed("unknown app id: " + appId);
  return app->projectPath;
}

std::optional<fs::path> portfolioRoot(ConfigStore& store) {
  auto config = loaded(store);
  if (!config || config->portfolioRoots.empty()) return std::nullopt;
  return fs::path(TWConfig::canonicalPath(config->portfolioRoots.front().path));
}

std::optional<std::string> googleEmail(ConfigStore& store) {
  auto config = loaded(store);
  return config ? config->google.preferredAccount : std::nullopt;
}

std::map<std::string, std::string> mergedLoginEnvironment(ToolLocator& locator) {
  auto environment = currentEnvironment();
  for (const auto& [name, value] : locator.loginShellEnvironment()) environment.emplace(name, value);
  return environment;
}

// ---- Sign-in probes and doctor ----

std::optional<std::string> loginWhich(ToolLocator& locator, const std::optional<std::string>& loginPATH,
                                      const std::string& name) {
  if (auto tool = toolFromString(name)) {
    if (auto found = locator.locate(*tool)) return found;
  }
  return AppServices::executablePath(name, loginPATH);
}

std::optional<std::string> doctorWhich(ToolLocator& locator, const std::string& name) {
  auto tool = toolFromString(name);
  return tool ? locator.locate(*tool) : std::nullopt;
}

namespace {

// At most `cap` bytes of a tool's output as text, cut between whole characters.
std::string probeOutputText(std::string bytes, std::size_t cap) {
  // Output that reached the cap was cut by the reader too, possibly inside a character.
  if (bytes.size() >= cap) {
    std::size_t end = cap;
    // Back up over continuation bytes to the start of the character the cut would split.
    std::size_t lead = end;
    while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
      const auto first = static_cast<unsigned char>(bytes[lead - 1]);
      const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
      if (lead - 1 + length > end) end = lead - 1;
    }
    bytes.resize(end);
  }
  return Regex::repairedUTF8(bytes);
}

}  // namespace

std::optional<CommandOutput> runProbeCommand(const std::vector<std::string>& argv,
                                             const std::map<std::string, std::string>& base,
                                             const std::map<std::string, std::string>& overlay) {
  if (argv.empty()) return std::nullopt;
  std::map<std::string, std::string> environment = base;
  for (const auto& [name, value] : overlay) environment[name] = value;
  std::vector<std::string> command = argv;
  if (!command[0].starts_with('/')) {
    auto path = environment.find("PATH");
    auto found = AppServices::executablePath(command[0], path == environment.end() ? std::nullopt
                                                                                   : std::optional(path->second));
    if (!found) return std::nullopt;
    command[0] = *found;
  }
  try {
    constexpr std::size_t outputCap = 1'048'576;
    BoundedProcess::Result result = BoundedProcess::run(command, std::nullopt, environment, 25.0, 0.25, 1.0, outputCap);
    if (result.timedOut) return std::nullopt;
    return CommandOutput{result.exitCode, probeOutputText(result.stdoutData + result.stderrData, outputCap)};
  } catch (const BoundedProcess::SpawnError&) {
    return std::nullopt;
  }
}

std::string googleAccessToken(ConfigStore& store, GoogleCreds& credentials) {
  auto config = loaded(store);
  auto key = config ? config->resolvedServiceAccountJson() : std::nullopt;
  if (!key) throw GoogleCredsError::saConfig("SA JSON not found: None");
  return credentials.playToken(*key).token;
}

std::function<std::string(const std::string&, const std::vector<std::string>&, std::stop_token)> playTokens(
    std::shared_ptr<GoogleCreds> credentials) {
  return [credentials = std::move(credentials)](const std::string& keyPath, const std::vector<std::string>& scopes,
                                                std::stop_token) { return credentials->token(keyPath, scopes).token; };
}

std::optional<std::string> xcodeDeveloperDir() {
  if (::access("/usr/bin/xcode-select", X_OK) != 0) return std::nullopt;
  try {
    auto result = BoundedProcess::run({"/usr/bin/xcode-select", "-p"}, std::nullopt, currentEnvironment(), 10.0);
    if (result.timedOut || result.exitCode != 0) return std::nullopt;
    const std::string path = trimmingWhitespaceAndNewlines(result.stdoutData);
    if (path.empty() || !fileExists(path)) return std::nullopt;
    return path;
  } catch (const BoundedProcess::SpawnError&) {
    return std::nullopt;
  }
}

}  // namespace tw::ServiceWiring
