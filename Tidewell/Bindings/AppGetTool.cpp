// app_get: everything the application knows about one app, section by section.
#include <sys/stat.h>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWDomain/Firebase/FirebaseService.hpp"
#include "TWDomain/Competitors/CompetitorsService.hpp"
#include "TWDomain/ProjectJSONFile.hpp"
#include "TWDomain/Handoffs/FeatureTourRuns.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "TWDomain/IosSetupReadiness.hpp"
#include "TWDomain/Privacy/PrivacyMarkerStore.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Publishing/LandingPage.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "Tidewell/Bindings/DeployCheckTools.hpp"
#include "Tidewell/Bindings/JobTools.hpp"
#include "Tidewell/Bindings/RunTools.hpp"
#include "TWDomain/Developer/GitStatus.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings {

namespace fs = std::filesystem;

namespace {

JSONValue appGetOptionalText(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }
JSONValue appGetOptionalBool(const std::optional<bool>& value) { return value ? JSONValue(*value) : JSONValue(); }

JSONValue stringList(const std::vector<std::string>& texts) {
  JSONValue list = JSONValue::array();
  for (const auto& text : texts) list.push(text);
  return list;
}

// One status word per hand-off feature that leaves a marker; a status that fails reads "missing".
JSONValue handoffsJSON(const HandoffService& handoffs, const fs::path& root) {
  JSONValue::Object statuses;
  for (const char* feature : {"cs_review_reply", "cs_feature_request_reply", "cs_crash_fix", "competitor_analysis",
                              "cs_review_inbox", "privacy_policy_auto"}) {
    try {
      statuses[feature] = JSONValue(handoffs.status(feature, root, {}).status);
    } catch (const std::exception&) {
      statuses[feature] = JSONValue("missing");
    }
  }
  return statuses;
}

JSONValue identityJSON(const fs::path& root, const AppSummary& summary) {
  const auto [androidAdmob, iosAdmob] = ProjectReader::admobAppIds(root);
  JSONValue platforms = JSONValue::array();
  for (Platform platform : summary.platforms) platforms.push(std::string(toString(platform)));
  return JSONValue::object(
      {{"path", root.string()},
       {"pubspecName", summary.name},
       {"versionLocal", summary.versionLocal},
       {"androidApplicationId", appGetOptionalText(summary.androidApplicationId)},
       {"iosBundleId", appGetOptionalText(summary.iosBundleId)},
       {"ascBundleId", appGetOptionalText(ProjectReader::iosBundleId(root))},
       {"iosVersionName", appGetOptionalText(summary.iosVersionName)},
       {"iosBuildNumber", summary.iosBuildNumber ? JSONValue(*summary.iosBuildNumber) : JSONValue()},
       {"firebaseProjectId", appGetOptionalText(ProjectReader::firebaseProjectId(root))},
       {"admobAppIds", JSONValue::object({{"android", appGetOptionalText(androidAdmob)}, {"ios", appGetOptionalText(iosAdmob)}})},
       {"platforms", std::move(platforms)},
       {"locales", JSONValue::object({{"android", stringList(summary.androidLocales)},
                                      {"ios", stringList(summary.iosLocales)}})}});
}

JSONValue signingStatusJSON(const SigningStatus& status) {
  return JSONValue::object(
      {{"platform", std::string(toString(status.platform))},
       {"keyPropertiesPresent", appGetOptionalBool(status.keyPropertiesPresent)},
       {"releaseSigningWired", appGetOptionalBool(status.releaseSigningWired)},
       {"storeFileResolvable", appGetOptionalBool(status.storeFileResolvable)},
       {"alias", appGetOptionalText(status.alias)},
       {"teamId", appGetOptionalText(status.teamId)},
       {"bundleId", appGetOptionalText(status.bundleId)},
       {"codeSignStyle", status.codeSignStyle ? JSONValue(std::string(toString(*status.codeSignStyle))) : JSONValue()},
       {"provisioningProfile", appGetOptionalText(status.provisioningProfile)},
       {"ascApiKeyConfigured", appGetOptionalBool(status.ascApiKeyConfigured)}});
}

JSONValue signingJSON(const fs::path& root, const std::optional<std::string>& keyGlob) {
  const bool keyConfigured = keyGlob && P8Keystore::resolveKeyPath(keyGlob).has_value();
  const std::optional<SigningStatus> ios = ProjectReader::iosSigningStatus(root, keyConfigured, false);
  const IosSetupReadiness readiness = IosSetupReadiness::evaluate(root, keyGlob);
  return JSONValue::object(
      {{"android", signingStatusJSON(ProjectReader::androidSigningStatus(root))},
       {"ios", ios ? signingStatusJSON(*ios) : JSONValue()},
       {"iosReadiness", detail::iosReadinessJSON(readiness)}});
}

template <class State>
JSONValue cachedStateJSON(const std::optional<State>& state) {
  try {
    return state->toJSON();
  } catch (const std::exception&) {
    return JSONValue();
  }
}

// The lock of one platform; a lock file that exists but cannot be read is reported as such,
// never as unlocked.
JSONValue deployLockJSON(const LockManager& locks, const std::string& appId, const std::string& platform) {
  const JSONValue unreadable = JSONValue::object({{"unreadable", true}});
  try {
    if (std::optional<LockManager::LockInfo> holder = locks.holder(appId, platform)) return holder->toJSON();
    struct stat info {};
    if (::lstat(locks.lockURL(appId, platform).c_str(), &info) == 0) return unreadable;
  } catch (const std::exception&) {
    // A lock file that exists but cannot be read (a folder in its place, an I/O error).
    return unreadable;
  }
  return JSONValue();
}

JSONValue privacyMarkerJSON(const std::optional<PrivacyMarker>& marker) {
  if (!marker) return JSONValue();
  return JSONValue::object({{"writtenAt", appGetOptionalText(marker->writtenAt)},
                            {"locale", appGetOptionalText(marker->locale)},
                            {"bytes", static_cast<long long>(marker->bytes)}});
}

}  // namespace

namespace {

JSONValue readinessComponentJSON(const IosSetupReadiness::Component& component) {
  switch (component.kind) {
    case IosSetupReadiness::Component::Kind::ok: return "ok";
    case IosSetupReadiness::Component::Kind::missing: return "missing";
    case IosSetupReadiness::Component::Kind::invalid: return JSONValue::object({{"invalid", component.detail}});
  }
  return "missing";
}

}  // namespace

JSONValue detail::iosReadinessJSON(const IosSetupReadiness& readiness) {
  return JSONValue::object(
      {{"pbxprojTeam", readinessComponentJSON(readiness.pbxprojTeam)},
       {"pbxprojBundle", readinessComponentJSON(readiness.pbxprojBundle)},
       {"appfile", readinessComponentJSON(readiness.appfile)},
       {"fastfile", readinessComponentJSON(readiness.fastfile)},
       {"gemfile", readinessComponentJSON(readiness.gemfile)},
       {"ascKey", readinessComponentJSON(readiness.ascKey)},
       {"fastfileVersion",
        readiness.fastfileVersion ? JSONValue(static_cast<long long>(*readiness.fastfileVersion)) : JSONValue()}});
}

JSONValue landingPageJSON(const LandingPageStatus& status) {
  return JSONValue::object({{"state", std::string(toString(status.state))},
                            {"slug", appGetOptionalText(status.slug)},
                            {"url", appGetOptionalText(status.url)},
                            {"repoPath", appGetOptionalText(status.repoPath)},
                            {"folderPath", appGetOptionalText(status.folderPath)},
                            {"pagePath", appGetOptionalText(status.pagePath)},
                            {"existsLocally", status.existsLocally()},
                            {"published", status.isPublished()},
                            {"pendingChanges", static_cast<long long>(status.pendingChanges)},
                            {"unpushedCommits", static_cast<long long>(status.unpushedCommits)},
                            {"detail", appGetOptionalText(status.detail)}});
}

Handler appGetHandler(detail::AppResolver resolver, std::weak_ptr<AppServices> container) {
  return [resolver = std::move(resolver), container = std::move(container)](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const ResolvedApp app = resolver.resolve(args.requireString("appId"));
    const std::shared_ptr<AppServices> services = detail::lock(container);
    const std::string& appId = app.summary.id;  // every lookup uses the resolved id
    JSONValue reply = JSONValue::object({{"id", appId}});

    if (args.includes("summary")) {
      const auto targets = services->storeTargets();
      auto found = targets.find(appId);
      reply.set("summary", appSummaryJSON(app.summary, JSONValue::object(),
                                          found == targets.end() ? StoreTargets::both : found->second));
    }
    if (args.includes("identity")) reply.set("identity", BlockingIO::run([&] { return identityJSON(app.root, app.summary); }));
    if (args.includes("health")) {
      reply.set("health", JSONValue::object({{"privacy", app.summary.health.privacy},
                                             {"android", setupFlagsJSON(app.summary.health.android)},
                                             {"ios", setupFlagsJSON(app.summary.health.ios)}}));
    }
    if (args.includes("store_state")) {
      JSONValue states = JSONValue::object();
      if (app.summary.androidApplicationId) {
        if (auto state = services->playClient->cachedState(*app.summary.androidApplicationId))
          states.set("android", cachedStateJSON(state));
      }
      if (app.summary.iosBundleId) {
        if (auto state = services->ascClient->cachedState(*app.summary.iosBundleId)) states.set("ios", cachedStateJSON(state));
      }
      reply.set("storeState", std::move(states));
    }
    if (args.includes("signing")) {
      std::optional<std::string> glob;
      try {
        glob = services->configStore->ensureLoaded().apple.ascApiKeyJsonGlob;
      } catch (const std::exception&) {
      }
      reply.set("signing", BlockingIO::run([&] { return signingJSON(app.root, glob); }));
    }
    if (args.includes("firebase"))
      reply.set("firebase", BlockingIO::run([&] { return FirebaseService::appState(app.root).toJSON(); }));
    if (args.includes("privacy")) {
      const std::optional<PrivacyMarker> marker = BlockingIO::run([&] { return PrivacyMarkerStore::read(app.root); });
      reply.set("privacy", JSONValue::object({{"url", appGetOptionalText(app.summary.privacyPolicyUrl)},
                                              {"hasUrl", app.summary.privacyPolicyUrl.has_value()},
                                              {"generated", privacyMarkerJSON(marker)}}));
    }
    if (args.includes("landing_page"))
      reply.set("landingPage", BlockingIO::run([&] { return landingPageJSON(services->landingPageStatus(app.summary)); }));
    if (args.includes("findings")) {
      reply.set("findings", JSONValue::object({{"available", false},
                                               {"reason", "tovrik's findings_runner was not ported to Tidewell (no GUI "
                                                          "surface); use app_audit"}}));
    }
    if (args.includes("plugin_map")) {
      reply.set("pluginMap", JSONValue::object({{"available", false},
                                                {"reason", "tovrik's plugin_map was not ported to Tidewell (no GUI surface)"}}));
    }
    if (args.includes("run")) {
      reply.set("run", RunTools::runSectionJSON(*services->flutterRunner, *services->deviceListCache, appId, app.root.string()));
    }
    if (args.includes("deploy_lock")) {
      reply.set("deployLock", JSONValue::object({{"android", deployLockJSON(*services->locks, appId, "android")},
                                                 {"ios", deployLockJSON(*services->locks, appId, "ios")}}));
    }
    if (args.includes("jobs")) {
      JSONValue jobs = JSONValue::array();
      for (const JobSummary& summary : services->jobs->summaries()) {
        auto owner = summary.meta.find("appId");
        if (owner != summary.meta.end() && owner->second == appId) jobs.push(JobTools::jobJSON(summary, std::nullopt));
      }
      reply.set("jobs", std::move(jobs));
    }
    if (args.includes("git")) reply.set("git", BlockingIO::run([&] { return gitStatusJSON(GitStatusReader::read(app.root.string())); }));
    if (args.includes("competitors")) {
      CompetitorListResponse list;
      try {
        list = services->competitorsService->list(appId, app.root);
      } catch (const ProjectJSONFile::Unreadable& unreadable) {
        throw ProjectJSONFile::agentError(unreadable);
      }
      JSONValue competitors = JSONValue::array();
      for (const CompetitorItem& item : list.competitors) competitors.push(item.toJSON());
      reply.set("competitors", JSONValue::object({{"appId", list.appId},
                                                  {"country", list.country},
                                                  {"lang", list.lang},
                                                  {"category", appGetOptionalText(list.category)},
                                                  {"competitors", std::move(competitors)}}));
    }
    if (args.includes("feature_tours"))
      reply.set("featureTours", BlockingIO::run([&] { return FeatureTourRuns::listJSON(app.root); }));
    if (args.includes("handoffs")) reply.set("handoffs", BlockingIO::run([&] { return handoffsJSON(*services->handoffs, app.root); }));
    return reply;
  };
}

}  // namespace tw::AgentBindings
