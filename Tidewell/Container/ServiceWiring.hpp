#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/TWConfig.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Deploy/Notifier.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"
#include "Tidewell/Container/PendingServices.hpp"

namespace tw {

class AppServices;
class ConfigStore;
class NotificationRouter;
class DeployService;
class DsymUploader;
class FastlaneRunner;
class EventBus;
class GoogleCreds;
class LockManager;
class PortfolioScanner;
class ToolLocator;

// The function objects the container hands its services: each reads the configuration either
// through the store (loading config.json when needed, with the stated fallback when it cannot)
// or from the snapshot (the lock-guarded copy; none before the first load). None of them holds
// the container.
namespace ServiceWiring {

// ---- Core, clients and deploy ----

// Through the store: the one key file `serviceAccountJsonGlob` matches; none on a failed read.
std::optional<std::string> playServiceAccountPath(ConfigStore& store);
// Through the store: the App Store Connect key the configured pattern resolves to.
std::optional<std::string> ascKeyPath(ConfigStore& store);
// Through the store: `serviceAccountJsonGlob` and `apple.ascApiKeyJsonGlob` as configured.
std::optional<std::string> serviceAccountGlob(ConfigStore& store);
std::optional<std::string> ascKeyGlob(ConfigStore& store);
// The login shell's PATH; none when it has none or it is empty.
std::optional<std::string> loginShellPATH(ToolLocator& locator);
// This process's environment with PATH replaced by the login-shell PATH when there is one.
std::map<std::string, std::string> childEnvironment(ToolLocator& locator);
// Through the store: (notifications.enabled, notifications.deploy); (true, true) on a failed read.
std::pair<bool, bool> notifierGates(ConfigStore& store);
// A notifier's delivery through the router, which keeps the ids so that clicks can be routed.
decltype(Notifier::deliver) notificationDelivery(std::shared_ptr<NotificationRouter> router);
// Through the store: apple.autoUploadDsyms, true when unset or on a failed read.
bool iosAutoUploadDsyms(ConfigStore& store);
// Through the store, only for the `skills` overrides (none on a failed read).
std::optional<std::string> preflightScript(ConfigStore& store, const std::optional<std::filesystem::path>& skillsFolder);
bool isAndroidDeployLocked(const LockManager& locks, const std::string& appId);
// Drops the scanner's cache, rescans through the box and announces `storeStateUpdated` for every
// app whose Android application id ("android") or iOS bundle id ("ios") is `identifier`.
void postDeployRescan(PortfolioScanner& scanner, const RescanBox& rescan, EventBus& bus, const std::string& platform,
                      const std::string& identifier);

// ---- Domain services ----

// The lane runner and the deploy service over the container's job engine, locks, clients and
// configuration (jobs folder under the data root, cancel wait 5 s, retry pause 3 s).
std::shared_ptr<DsymUploader> makeDsymUploader(AppServices& services);
std::shared_ptr<FastlaneRunner> makeFastlaneRunner(AppServices& services);
std::shared_ptr<DeployService> makeDeployService(AppServices& services);

// From the snapshot: google.serviceAccountJson, else the Play key; only when a file exists there.
std::optional<std::string> googleServiceAccountPath(const ConfigSnapshotBox& snapshot);
// The same, asked anew on each call; for the services that look the key up when they need it.
std::function<std::optional<std::string>()> googleServiceAccountPathReader(std::shared_ptr<ConfigSnapshotBox> snapshot);
// The "client_email" of a key file; empty when the document has none. Throws when the file
// cannot be read or parsed.
std::string serviceAccountEmail(const std::string& path);
// Through the store: the scanned apps and each app's (id, project folder).
struct AppListing {
  std::vector<AppSummary> apps;
  std::vector<std::pair<std::string, std::filesystem::path>> folders;
};
AppListing appListing(ConfigStore& store, PortfolioScanner& scanner);
// The first folder of the login-shell PATH holding an executable of that name.
std::optional<std::string> which(ToolLocator& locator, const std::string& name);
// This process's environment with the login-shell PATH put in front of PATH.
std::map<std::string, std::string> toolProbeEnvironment(ToolLocator& locator);
// From the snapshot, only for the `skills` overrides.
std::optional<std::string> skillScriptPath(const ConfigSnapshotBox& snapshot,
                                           const std::optional<std::filesystem::path>& skillsFolder,
                                           const std::string& name);
// From the snapshot: (repository folder, base address) when the repository folder exists.
std::optional<std::pair<std::filesystem::path, std::string>> githubPages(const ConfigSnapshotBox& snapshot);
std::string copyrightHolder(const ConfigSnapshotBox& snapshot);
std::string reviewEmail(const ConfigSnapshotBox& snapshot);
std::optional<std::string> preferredAccount(const ConfigSnapshotBox& snapshot);
std::optional<std::string> oauthClientPath(const ConfigSnapshotBox& snapshot);

// Store-state sweep: one entry per scanned app with a project folder.
struct SweepApp {
  std::string appId;
  std::optional<std::string> pkg;
  std::filesystem::path projectRoot;
  bool operator==(const SweepApp&) const = default;
};
std::vector<SweepApp> sweepApps(const AppListing& listing);
// From the snapshot: whether the Play key and the App Store Connect key resolve.
bool playConfigured(const ConfigSnapshotBox& snapshot);
bool ascConfigured(const ConfigSnapshotBox& snapshot);

// Competitor defaults from the snapshot: "us", "en" and no scraping without a section.
struct CompetitorDefaults {
  std::string country = "us";
  std::string language = "en";
  bool playScrapingEnabled = false;
  bool operator==(const CompetitorDefaults&) const = default;
};
CompetitorDefaults competitorDefaults(const ConfigSnapshotBox& snapshot);
// The project folder of a known app. Throws TWError invalidAppID, or ioFailed "unknown app id: <id>".
std::filesystem::path resolveAppRoot(const PortfolioScanner& scanner, const std::string& appId);
// Through the store: the first portfolio root, canonical; and google.preferredAccount.
std::optional<std::filesystem::path> portfolioRoot(ConfigStore& store);
std::optional<std::string> googleEmail(ConfigStore& store);

// FlutterFire's child environment: this process's variables, plus every login-shell variable it
// lacks (the process's value wins).
std::map<std::string, std::string> mergedLoginEnvironment(ToolLocator& locator);

// ---- Sign-in probes and doctor ----

// The login probes' lookup: the tool locator for the twelve tools it knows, else (and when it
// finds nothing) the login PATH.
std::optional<std::string> loginWhich(ToolLocator& locator, const std::optional<std::string>& loginPATH,
                                      const std::string& name);
// The doctor's lookup: only the twelve tools the locator knows.
std::optional<std::string> doctorWhich(ToolLocator& locator, const std::string& name);
struct CommandOutput {
  std::int32_t exitCode = 0;
  std::string output;  // standard output, then standard error
  bool operator==(const CommandOutput&) const = default;
};
// Runs a command for 25 seconds at most with `base` overlaid by `overlay`; none when it cannot
// start or runs out of time.
std::optional<CommandOutput> runProbeCommand(const std::vector<std::string>& argv,
                                             const std::map<std::string, std::string>& base,
                                             const std::map<std::string, std::string>& overlay);
// The Play access token of the configured service-account key. Throws GoogleCredsError saConfig
// "SA JSON not found: None" when config.json cannot be read or no single key file matches; the
// token request's own failure passes on.
std::string googleAccessToken(ConfigStore& store, GoogleCreds& credentials);
// The Play client's bearer tokens: the credentials' token of the key file for the scopes asked.
std::function<std::string(const std::string& keyPath, const std::vector<std::string>& scopes, std::stop_token)>
playTokens(std::shared_ptr<GoogleCreds> credentials);
// `xcode-select -p` when it names something that exists; none on Linux, where it is absent.
std::optional<std::string> xcodeDeveloperDir();

}  // namespace ServiceWiring
}  // namespace tw
