// The app tools of the system family: app_create, app_delete, app_open, app_targets_set,
// run_appcheck_scan and the two metadata locale tools.
#include <algorithm>
#include <thread>

#include "TWCore/BlockingIO.hpp"
#include "TWDomain/PortfolioCreate.hpp"
#include "TWExecution/AppCheckTokenScanner.hpp"
#include "TWDomain/Firebase/FirebaseService.hpp"
#include "TWDomain/PortfolioDelete.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Publishing/LandingPage.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/NewAppReleaseSetup.hpp"

namespace tw::AgentBindings::detail {

namespace {

constexpr std::string_view kPlayConsole = "https://play.google.com/console";
constexpr std::string_view kAppStoreConnectApps = "https://appstoreconnect.apple.com/apps";
constexpr std::string_view kFirebaseConsole = "https://console.firebase.google.com";

bool hasIOS(const AppSummary& app) {
  return std::find(app.platforms.begin(), app.platforms.end(), Platform::ios) != app.platforms.end();
}

JSONValue opened(const std::string& appId, const std::string& target, const std::string& what) {
  return JSONValue::object({{"appId", appId}, {"target", target}, {"opened", what}});
}

// The app's version page when its cached App Store Connect state knows the app id, else the app
// list; the cache only, never the network. The id comes from outside, so it is one path segment.
std::string appStoreConnectPage(ASCClient& client, const AppSummary& app) {
  const std::string list(kAppStoreConnectApps);
  if (!app.iosBundleId || app.iosBundleId->empty()) return list;
  const std::optional<IosStoreState> state = client.cachedState(*app.iosBundleId);
  if (!state || !state->appId || state->appId->empty()) return list;
  const std::string segment = ASCClient::pathSegment(*state->appId);
  if (segment == "." || segment == "..") return list;
  const std::string page = list + "/" + segment + "/distribution/ios/version/deliverable";
  return OpenIn::isWebAddress(page) ? page : list;
}

// The overview page of the project named in the app's Firebase files, or none. The id is read from
// a project file, so it is kept to one path segment.
std::optional<std::string> firebaseOverviewPage(const std::optional<std::string>& projectId) {
  if (!projectId || projectId->empty()) return std::nullopt;
  const std::string segment = OpenIn::percentEncoded(*projectId);
  if (segment == "." || segment == "..") return std::nullopt;
  const std::string page = std::string(kFirebaseConsole) + "/project/" + segment + "/overview";
  if (!OpenIn::isWebAddress(page)) return std::nullopt;
  return page;
}

template <class Open>
void openOrRefuse(Open&& open) {
  try {
    open();
  } catch (const OpenInError& error) {
    throw AgentError::preconditionFailed(error.what(), "open_failed");
  }
}

// Device ids reach the device tools' command lines; one that starts like an option, or carries
// anything but the characters of serials, host:port pairs and UDIDs, is refused.
void checkDeviceId(const std::string& deviceId) {
  const bool wellFormed = !deviceId.empty() && deviceId.front() != '-' && deviceId.size() <= 128 &&
                          std::all_of(deviceId.begin(), deviceId.end(), [](char c) {
                            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                   c == '-' || c == '.' || c == '_' || c == ':';
                          });
  if (!wellFormed)
    throw AgentError::badInput("a device serial or UDID (letters, digits, . _ : -; not starting with -)", "deviceId");
}

}  // namespace

std::string playConsoleURL(std::string_view base, const std::string& applicationId) {
  return std::string(base) + "/u/0/developers/-/app-list?search=" + OpenIn::percentEncoded(applicationId);
}

namespace {

// The work of one app_create job; its events follow the order agents read them in.
void runCreation(const ContainerRef& container, const std::shared_ptr<JobManager>& jobs, const std::string& jobId,
                 const std::string& name, const std::optional<std::string>& rootId) {
  jobs->append(jobId, JobEvent::status("creating", std::nullopt, std::nullopt, {{"name", name}}));
  try {
    auto services = container.lock();
    if (!services) throw std::runtime_error("cancelled");
    const PortfolioCreate::Created created = services->createApp(name, rootId);
    jobs->append(jobId, JobEvent::log(JobEvent::Stream::meta, "created " + created.appId + " in " + created.path));
    for (const std::string& line : runNewAppReleaseSetup(*services, created.appId).summaryLines())
      jobs->append(jobId, JobEvent::log(JobEvent::Stream::meta, line));
    jobs->append(
        jobId, JobEvent::status("done", std::nullopt, std::nullopt,
                                {{"appId", created.appId}, {"path", created.path}, {"pkg", created.pkg.value_or("")}}));
    jobs->append(jobId, JobEvent::done(0));
  } catch (const PortfolioCreate::CreateError& error) {
    jobs->append(jobId, JobEvent::error(std::to_string(error.status()) + ": " + error.detail()));
  } catch (const std::exception& error) {
    jobs->append(jobId, JobEvent::error(error.what()));
  }
}

}  // namespace

Handler appCreateHandler(AppServices& services) {
  return
      [container = ContainerRef(services.weak_from_this()), jobs = services.jobs](const ToolCall& call) -> JSONValue {
        const std::string name = call.args.requireString("name");
        const std::optional<std::string> rootId = call.args.string("rootId");
        try {
          PortfolioCreate::validateName(name);
        } catch (const PortfolioCreate::CreateError& error) {
          throw AgentError::badInput(error.detail(), "name");
        }
        const std::string jobId = jobs->create("app_create", {{"name", name}, {"rootId", rootId.value_or("")}}).id;
        // The call answers at once; the agent follows the job.
        std::thread(runCreation, container, jobs, jobId, name, rootId).detach();
        return JSONValue::object({{"jobId", jobId}, {"name", name}});
      };
}

Handler appDeleteHandler(AppServices& services, AppResolver resolver) {
  return [container = ContainerRef(services.weak_from_this()), resolver](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const std::string expectedName = args.requireString("expectedName");
    const ResolvedApp app = resolver.resolve(appId);
    if (expectedName != appId) throw AgentError::badInput("must equal the app id (" + appId + ")", "expectedName");
    if (!flag(args, "confirm")) {
      throw AgentError::confirmRequired("app_delete",
                                        JSONValue::object({
                                            {"appId", appId},
                                            {"path", app.root.string()},
                                            {"action", "move the project folder to the Trash"},
                                        }),
                                        appId);
    }
    PortfolioDelete::Deleted deleted;
    try {
      deleted = lock(container)->deleteApp(appId, app.root.string(), expectedName);
    } catch (const PortfolioDelete::DeleteError& error) {
      if (error.status() == 404) throw AgentError::notFound("app", appId);
      if (error.status() == 409) throw AgentError::conflict(error.detail(), "delete_refused");
      throw AgentError::preconditionFailed(error.detail(), "delete_refused");
    }
    // Without a window there is no route to move away from the deleted app.
    return JSONValue::object({
        {"deleted", true},
        {"appId", deleted.appId},
        {"trashedPath", deleted.trashedPath ? JSONValue(*deleted.trashedPath) : JSONValue()},
    });
  };
}

Handler appOpenHandler(AppServices& services, AppResolver resolver) {
  return [container = ContainerRef(services.weak_from_this()), resolver,
          ascClient = services.ascClient](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const std::string target = args.requireString("target");
    const ResolvedApp app = resolver.resolve(appId);
    const std::filesystem::path& folder = app.root;

    auto openPage = [&](const std::string& url) {
      openOrRefuse([&] { OpenIn::webPage(url); });
      return opened(appId, target, url);
    };

    if (target == "finder") {
      openOrRefuse([&] { OpenIn::folder(folder); });
      return opened(appId, target, "finder");
    }
    if (target == "terminal") {
      openOrRefuse([&] { OpenIn::terminal(folder); });
      return opened(appId, target, "terminal");
    }
    if (target == "xcode") {
      if (!hasIOS(app.summary)) throw AgentError::preconditionFailed(appId + " has no ios/ platform", "no_ios");
      openOrRefuse([&] { OpenIn::xcode(folder); });
      return opened(appId, target, "xcode");
    }
    if (target == "editor") {
      const TWConfig config = lock(container)->config().value_or(TWConfig::defaults());
      const TWConfig::Editor editor = config.effectiveEditor();
      try {
        OpenIn::editor(folder, editor.preset, editor.customAppName);
        return opened(appId, target, "editor");
      } catch (const OpenInError& failure) {
        openOrRefuse([&] { OpenIn::folder(folder); });
        return opened(appId, target, std::string("finder (editor failed: ") + failure.what() + ")");
      }
    }
    if (target == "play_console") {
      const auto& id = app.summary.androidApplicationId;
      return openPage(id && !id->empty() ? playConsoleURL(kPlayConsole, *id) : std::string(kPlayConsole));
    }
    if (target == "asc") return openPage(appStoreConnectPage(*ascClient, app.summary));
    if (target == "privacy_url") {
      const std::optional<std::string> url = BlockingIO::run([&] { return ProjectReader::privacyPolicyUrl(folder); });
      if (!url || !OpenIn::isWebAddress(*url)) throw AgentError::notFound("privacy_url", appId);
      return openPage(*url);
    }
    if (target == "landing_page") {
      const LandingPageStatus status = BlockingIO::run([&] { return lock(container)->landingPageStatus(app.summary); });
      if (status.isPublished() && status.url && !status.url->empty()) return openPage(*status.url);
      throw AgentError::preconditionFailed(
          status.detail && !status.detail->empty() ? *status.detail : appId + "'s landing page is " + std::string(toString(status.state)),
          "landing_page_not_published");
    }
    if (target == "firebase_console") {
      const FirebaseStateResponse state = BlockingIO::run([&] { return FirebaseService::appState(folder); });
      const std::optional<std::string> page = firebaseOverviewPage(state.firebaseProjectId);
      if (!page) throw AgentError::notConfigured(appId + " has no Firebase project configured", "firebase");
      return openPage(*page);
    }
    throw AgentError::badInput(
        "finder, terminal, xcode, editor, play_console, asc, privacy_url, landing_page or firebase_console", "target");
  };
}

Handler appTargetsSetHandler(AppServices& services, AppResolver resolver) {
  return [container = ContainerRef(services.weak_from_this()), resolver](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const std::string word = args.requireString("targets");
    const std::optional<StoreTargets> targets = storeTargetsFromString(word);
    if (!targets) throw AgentError::badInput("both, android or ios", "targets");
    const ResolvedApp app = resolver.resolve(appId);

    auto services = lock(container);
    std::map<std::string, StoreTargets> all;
    try {
      all = services->storeTargetsStore.set(*targets, app.summary.id);
    } catch (const std::exception& error) {
      throw AgentError::internalError(std::string("could not save store targets: ") + error.what(), correlationId());
    }
    services->setStoreTargets(all);

    std::vector<std::string> platforms;
    for (Platform platform : app.summary.platforms) platforms.emplace_back(toString(platform));
    JSONValue::Array shown;
    for (const auto& platform : storeTargetsAllowedPlatforms(*targets, platforms)) shown.emplace_back(platform);
    return JSONValue::object({
        {"appId", app.summary.id},
        {"storeTargets", word},
        {"shownPlatforms", JSONValue(std::move(shown))},
    });
  };
}

Handler appcheckScanHandler(AppServices& services, AppResolver resolver) {
  return [resolver, jobs = services.jobs, locator = services.toolLocator](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const std::string deviceId = args.requireString("deviceId");
    const std::string category = args.requireString("category");
    checkDeviceId(deviceId);
    resolver.resolve(appId);
    AppCheckTokenScanner::DeviceKind device;
    if (category == "android") {
      device = AppCheckTokenScanner::AndroidSerial{deviceId};
    } else if (category == "ios" && args.boolValue("emulator", false)) {
      device = AppCheckTokenScanner::IosSimulator{deviceId};
    } else if (category == "ios") {
      device = AppCheckTokenScanner::IosPhysical{};
    } else {
      throw AgentError::badInput("android or ios", "category");
    }
    const std::string jobId = AppCheckTokenScanner::scan(device, jobs, locator);
    return JSONValue::object({{"jobId", jobId}, {"appId", appId}, {"deviceId", deviceId}, {"category", category}});
  };
}

}  // namespace tw::AgentBindings::detail
