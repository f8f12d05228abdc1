// setup_status and extras_status: the facts of the machine, the configuration and each app,
// gathered for the two checklists, whose payloads go back unchanged.
#include <set>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWDomain/Analytics/PlayInsightsStateStore.hpp"
#include "TWDomain/Doctor/LoginStatusService.hpp"
#include "TWDomain/Onboarding/ExtrasChecklist.hpp"
#include "TWDomain/Onboarding/FirstAppGuide.hpp"
#include "TWDomain/Onboarding/SetupChecklist.hpp"
#include "TWDomain/PlayKeyInbox.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "TWDomain/Signing/SharedUploadKey.hpp"
#include "TWDomain/StoreSync/StoreSetupFacts.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Bindings/SetupReleaseSteps.hpp"
#include "Tidewell/Bindings/SetupTools.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings {

namespace {

std::optional<TWConfig> loadedConfigOrNone(ConfigStore& store) {
  try {
    return store.ensureLoaded();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> textOrNoneWhenEmpty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

bool presentAndNotBlank(const std::optional<std::string>& text) { return !SetupChecklist::isBlank(text); }

SetupChecklist::Facts setupFacts(AppServices& services, const std::optional<TWConfig>& config, bool refresh) {
  const TWPrefs prefs = services.prefsStore->load();
  if (refresh) services.toolLocator->invalidate();
  SetupChecklist::Facts facts;
  facts.tools = SetupChecklist::ToolFacts::detect(*services.toolLocator);

  const std::optional<std::string> playKey = config ? config->resolvedServiceAccountJson() : std::nullopt;
  struct KeyFacts {
    std::optional<PlayKeyInbox::Waiting> waiting;
    bool ascKey = false;
    bool sharedKey = false;
  };
  const KeyFacts keys = BlockingIO::run([&, store = services.sharedUploadKeyStore] {
    KeyFacts found;
    found.waiting = PlayKeyInbox::scan(services.paths, playKey);
    found.ascKey = config && P8Keystore::resolveKeyPath(config->apple.ascApiKeyJsonGlob).has_value();
    // A record the locked keyring can't open is still set up: offering to create one would mint a second key.
    const std::optional<SharedUploadKey> shared = store ? store->status().key : std::nullopt;
    found.sharedKey = shared && shared->keystoreExists();
    return found;
  });

  if (config) {
    for (const auto& root : config->portfolioRoots) facts.portfolioRoots.push_back(TWConfig::canonicalPath(root.path));
    facts.appIdPrefix = textOrNoneWhenEmpty(config->flutter.org);
    facts.developerName = config->apple.copyrightHolder;
    if (config->githubPages) {
      facts.githubPagesRepo = config->githubPages->repo;
      facts.githubPagesBaseURL = config->githubPages->baseUrl;
    }
  }
  facts.playKeyConfigured = playKey.has_value();
  facts.playKeyWaiting = keys.waiting;
  facts.ascKeyConfigured = keys.ascKey;
  facts.appleTeamId = AppleIdentityDefaults::teamId(config ? &*config : nullptr, prefs);
  facts.appleId = AppleIdentityDefaults::appleIdEmail(config ? &*config : nullptr, prefs);
  facts.sharedUploadKey = keys.sharedKey;
  return facts;
}

std::vector<AppSummary> portfolioApps(AppServices& services, const std::optional<TWConfig>& config) {
  if (std::shared_ptr<const ScanResult> scan = services.scanner->lastResultShared()) return scan->apps;
  if (config) return services.scanner->scan(PortfolioScanner::rootsOf(*config), config->excludeDirs).apps;
  return {};
}

std::vector<std::string> portfolioAppIds(const std::vector<AppSummary>& apps) {
  std::vector<std::string> ids;
  for (const AppSummary& app : apps) ids.push_back(app.id);
  return ids;
}

std::vector<AppSummary> selectApps(std::vector<AppSummary> apps, const std::optional<std::string>& filter) {
  if (!filter || filter->empty()) return apps;
  AppLookupOutcome outcome = lookupApp(*filter, apps);
  switch (outcome.kind) {
    case AppLookupOutcome::Kind::found: return outcome.apps;
    case AppLookupOutcome::Kind::ambiguous:
      throw AgentError::notFoundWithCandidates("app", *filter, portfolioAppIds(outcome.apps), "ambiguous — pass the app id");
    case AppLookupOutcome::Kind::missing: break;
  }
  throw AgentError::notFoundWithCandidates("app", *filter, portfolioAppIds(outcome.apps), "portfolio_list lists every app");
}

SetupChecklist::AppInput appInput(AppServices& services, const AppSummary& app, StoreTargets targets,
                                  const SetupChecklist::Facts& facts, bool starter) {
  std::optional<PlayState> playState;
  const bool hasPackage = app.androidApplicationId && !app.androidApplicationId->empty();
  if (hasPackage) playState = services.playClient->cachedState(*app.androidApplicationId);
  std::optional<IosStoreState> iosState;
  if (app.iosBundleId) iosState = services.ascClient->cachedState(*app.iosBundleId);

  StoreSetupAccess access;
  access.playKeyConfigured = facts.playKeyConfigured;
  access.ascKeyConfigured = facts.ascKeyConfigured;
  access.playPresence = hasPackage ? StoreSetupFacts::playPresence(playState, app) : PlayAppPresence::unknown;
  access.productionLive = StoreSetupFacts::productionLive(playState, app);
  const bool ascAppKnown = iosState && iosState->appId.has_value();

  SetupChecklist::AppInput input;
  input.appId = app.id;
  input.name = app.name;
  input.storeTargets = targets;
  input.steps = setupReleaseSteps(app, targets, ascAppKnown, access);
  input.iosSubmitted = app.iosTrack == IosTrack::review || app.iosTrack == IosTrack::live;
  input.starterTemplate = starter;
  return input;
}

Handler setupStatusHandler(AppServices& services) {
  return [container = detail::ContainerRef(services.weak_from_this())](const ToolCall& call) -> JSONValue {
    return setupStatusPayload(*detail::lock(container), call.args.string("appId"), detail::flag(call.args, "refresh"));
  };
}

Handler extrasStatusHandler(AppServices& services) {
  return [container = detail::ContainerRef(services.weak_from_this())](const ToolCall& call) -> JSONValue {
    return gatherSetupFacts(*detail::lock(container), detail::flag(call.args, "refresh"));
  };
}

}  // namespace

JSONValue setupStatusPayload(AppServices& services, const std::optional<std::string>& appId, bool refresh) {
  const std::optional<TWConfig> config = loadedConfigOrNone(*services.configStore);
  const SetupChecklist::Facts facts = setupFacts(services, config, refresh);
  std::vector<AppSummary> apps = selectApps(portfolioApps(services, config), appId);

  const std::map<std::string, StoreTargets> targets = services.storeTargets();
  const std::set<std::string> starters = BlockingIO::run([&apps] {
    std::set<std::string> ids;
    for (const AppSummary& app : apps)
      if (FirstAppGuide::isStarterTemplate(app.path)) ids.insert(app.id);
    return ids;
  });
  std::sort(apps.begin(), apps.end(), [](const AppSummary& a, const AppSummary& b) { return a.id < b.id; });

  std::vector<SetupChecklist::AppInput> inputs;
  for (const AppSummary& app : apps) {
    const auto entry = targets.find(app.id);
    inputs.push_back(appInput(services, app, entry == targets.end() ? StoreTargets::both : entry->second, facts,
                              starters.contains(app.id)));
  }
  return SetupChecklist::statusJSON(facts, inputs, appId, promptLanguage(), setupReleaseHow());
}

JSONValue gatherSetupFacts(AppServices& services, bool refresh) {
  const std::optional<TWConfig> config = loadedConfigOrNone(*services.configStore);
  std::optional<LoginReport> report =
      refresh ? services.loginStatus->refresh() : services.loginStatus->report(1800, Instant::clock::now());

  ExtrasChecklist::Facts facts;
  if (report)
    for (const LoginItem& item : report->items) {
      facts.logins[item.id] = item.state;
      if (item.id != "google_adc") continue;
      facts.adcCommand.reset();
      for (const LoginAction& action : item.actions)
        if (action.kind == LoginAction::Kind::terminal) {
          facts.adcCommand = action.value;
          break;
        }
    }

  struct FileFacts {
    bool ascKey = false;
    std::optional<std::string> bucket;
  };
  const FileFacts files = BlockingIO::run([&config, root = services.paths.root()] {
    FileFacts found;
    found.ascKey = config && P8Keystore::resolveKeyPath(config->apple.ascApiKeyJsonGlob).has_value();
    if (auto state = PlayInsightsStateStore::read(root)) found.bucket = state->bucketUri;
    return found;
  });
  if (config) {
    facts.oauthClientConfigured = presentAndNotBlank(config->google.userOauthClientJson);
    facts.googleServiceAccountConfigured = presentAndNotBlank(config->google.serviceAccountJson);
    facts.playKeyConfigured = config->resolvedServiceAccountJson().has_value();
    facts.githubPagesConfigured = config->githubPages && presentAndNotBlank(config->githubPages->repo) &&
                                  presentAndNotBlank(config->githubPages->baseUrl);
  }
  facts.ascKeyConfigured = files.ascKey;
  facts.playReportsBucket = files.bucket;
  return ExtrasChecklist::json(facts, promptLanguage());
}

const std::set<std::string>& setupToolNames() {
  static const std::set<std::string> names{"setup_status", "setup_guide", "skill_get", "extras_status"};
  return names;
}

Handler setupGuideHandler(AppServices& services);
Handler skillGetHandler(AppServices& services);

void registerSetup(ToolRegistry& registry, AppServices& services) {
  registry.registerHandler("setup_status", setupStatusHandler(services));
  registry.registerHandler("setup_guide", setupGuideHandler(services));
  registry.registerHandler("skill_get", skillGetHandler(services));
  registry.registerHandler("extras_status", extrasStatusHandler(services));
}

}  // namespace tw::AgentBindings
