#include "Tidewell/Bindings/DeployTools.hpp"

#include "TWCore/ConfigStore.hpp"
#include "TWCore/EventBus.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Deploy/DeployInventory.hpp"
#include "TWDomain/Deploy/DeployLane.hpp"
#include "TWDomain/Deploy/DeployPlanner.hpp"
#include "TWDomain/Deploy/DeployService.hpp"
#include "TWDomain/Deploy/DeployToolInput.hpp"
#include "TWDomain/Deploy/DsymUploadFlow.hpp"
#include "TWDomain/Deploy/DsymUploader.hpp"
#include "TWDomain/Deploy/IosVersionAdvice.hpp"
#include "TWDomain/DeployChecks/PreflightRunner.hpp"
#include "TWDomain/IosSetupReadiness.hpp"
#include "TWDomain/Gateway/ToolRegistry.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/StoreSync/ReleaseHistory.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "Tidewell/Bindings/AgentBindings.hpp"
#include "Tidewell/Bindings/BindingsSupport.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings {

namespace fs = std::filesystem;

namespace {

struct PlannedDeploy {
  DeployPlanner::Plan plan;
  ResolvedApp app;
};

struct DeployToolServices {
  detail::AppResolver resolver;
  std::shared_ptr<ConfigStore> configStore;
  std::shared_ptr<PlayClient> playClient;
  std::shared_ptr<ASCClient> ascClient;
  std::shared_ptr<PreflightRunner> preflightRunner;
  TWPaths paths;
  std::shared_ptr<LockManager> locks;
};

std::string laneIdsJoined() {
  std::string text;
  for (const auto& [id, lane] : DeployLane::byId()) text += (text.empty() ? "" : ", ") + id;
  return text;
}

std::optional<std::int64_t> maxTestFlightBuild(const std::optional<IosStoreState>& state) {
  std::optional<std::int64_t> highest;
  if (!state) return highest;
  for (const auto& build : state->testflightBuilds) {
    if (!build.buildNumber) continue;
    try {
      std::size_t used = 0;
      const long long value = std::stoll(*build.buildNumber, &used);
      if (used == build.buildNumber->size() && build.buildNumber->find(' ') == std::string::npos)
        highest = std::max<std::int64_t>(highest.value_or(value), value);
    } catch (const std::exception&) {
    }
  }
  return highest;
}

DeployPlanner::Context plannerContext(const DeployToolServices& services, const ResolvedApp& app, Platform platform,
                                      const std::optional<PreflightResult>& preflight) {
  DeployPlanner::Context context;
  const AppSummary& summary = app.summary;
  context.appId = summary.id;
  context.appName = summary.name;
  context.androidApplicationId = summary.androidApplicationId;
  context.iosBundleId = summary.iosBundleId;
  context.pubspec = DeployPlanner::PubspecVersion::parse(summary.versionLocal);
  context.pubspecUnreadable = !context.pubspec;
  if (summary.androidApplicationId)
    context.playLiveVersionCode =
        ProjectReader::highestPlayVersionCode(services.playClient->cachedState(*summary.androidApplicationId));
  if (summary.iosBundleId) {
    const std::optional<IosStoreState> state = services.ascClient->cachedState(*summary.iosBundleId);
    context.testFlightMaxBuild = maxTestFlightBuild(state);
    if (platform == Platform::ios && context.pubspec)
      context.iosAdvice = IosVersionAdvice::advise(context.pubspec->name, context.pubspec->build, state);
  }
  context.lanes = platform == Platform::android ? ProjectReader::androidLanes(app.root) : ProjectReader::iosLanes(app.root);
  context.lock = services.locks->holder(summary.id, std::string(toString(platform)));
  if (preflight) context.preflightOk = preflight->ok;
  context.inventory = DeployInventoryBuilder::build(summary.id, app.root, platform);
  return context;
}

bool selectionContractHolds(const DeployPlanner::Context& context, Platform platform) {
  if (!context.inventory || !context.inventory->contract.supported) return false;
  if (platform == Platform::android) return true;
  return context.inventory->contract.version && *context.inventory->contract.version >= 5;
}

PlannedDeploy planDeployFromArguments(const ToolArguments& args, const DeployToolServices& services) {
  const std::string appIdArgument = args.requireString("appId");
  const Platform platform = *platformArgument(args, true);
  const std::string laneArgument = args.requireString("lane");
  const std::optional<DeployLane> lane = DeployLane::lane(laneArgument);
  if (!lane)
    throw AgentError::preconditionFailed("unknown lane " + laneArgument + "; known: " + laneIdsJoined(), "unknown_lane");
  const bool iosLane = lane->id.rfind("ios_", 0) == 0;
  if (iosLane != (platform == Platform::ios))
    throw AgentError::badInput(laneArgument + " is a " + (iosLane ? "ios" : "android") + " lane", "lane");
  const ResolvedApp app = services.resolver.resolve(appIdArgument);
  services.configStore->ensureLoaded();
  const std::optional<PreflightResult> fresh =
      services.preflightRunner->cachedResultIfFresh(app.summary.id, platform == Platform::ios, app.root);
  const DeployPlanner::Context context = plannerContext(services, app, platform, fresh);

  const JSONValue* selectionArgument = args.raw["selection"];
  const JSONValue* categoriesArgument = args.raw["uploadCategories"];
  if (selectionArgument && categoriesArgument)
    throw AgentError::badInput("use selection or uploadCategories, not both", "selection");
  std::optional<UploadSelection> selection;
  if (selectionArgument) selection = DeployToolInput::parseSelection(*selectionArgument);
  std::optional<std::vector<std::string>> categoryList;
  if (categoriesArgument && categoriesArgument->arrayValue()) {
    categoryList.emplace();
    for (const JSONValue& element : *categoriesArgument->arrayValue())
      if (auto text = element.stringValue()) categoryList->push_back(*text);
  }
  const std::set<std::string> categorySet = DeployToolInput::validateCategories(categoryList, *lane);

  const bool contract = selectionContractHolds(context, platform);
  if (lane->takesSelection() && !contract) {
    const AgentError tooOld = AgentError::preconditionFailed(
        "the Fastfile selection contract is required to honor this upload selection; scaffold or update fastlane first",
        "contract_too_old");
    if (platform == Platform::android || selection) throw tooOld;
    if (categorySet.count("metadata") != categorySet.count("changelog")) throw tooOld;
    const auto version = context.inventory ? context.inventory->contract.version : std::nullopt;
    if (!version || *version <= 3)
      throw AgentError::preconditionFailed("iOS Fastfile v4 or later is required to honor upload categories",
                                           "contract_too_old");
  }
  if (!selection && contract) selection = DeployToolInput::categories(*context.inventory, *lane, categorySet);

  IosVersionChoice choice = context.iosAdvice && context.iosAdvice->matchAsc ? IosVersionChoice::matchAsc
                                                                             : IosVersionChoice::pubspec;
  if (auto text = args.rawString("iosVersionChoice"))
    if (auto parsed = iosVersionChoiceFromArgument(trimmingWhitespaceAndNewlines(*text))) choice = *parsed;
  const std::string customVersion = trimmingWhitespaceAndNewlines(args.rawString("customVersion").value_or(""));

  DeployPlanner::Input input;
  input.lane = *lane;
  input.platform = platform;
  if (const JSONValue* bump = args.raw["bumpVersion"]; bump && bump->boolValue()) input.bump = *bump->boolValue();
  input.versionInput = customVersion;
  input.iosChoice = choice;
  input.iosCustom = choice == IosVersionChoice::custom ? customVersion : std::string();
  if (const JSONValue* rollout = args.raw["rolloutPct"];
      rollout && (rollout->kind() == JSONValue::Kind::Int || rollout->kind() == JSONValue::Kind::Double))
    input.rolloutPct = *rollout->doubleValue();
  if (const JSONValue* skip = args.raw["skipPreflight"]; skip && skip->boolValue()) input.skipPreflight = *skip->boolValue();
  input.uploadMetadata = selection ? selection->iosMetadata : (categorySet.count("metadata") || categorySet.count("changelog"));
  input.uploadScreenshots = selection ? selection->iosScreenshots : categorySet.count("screenshots") > 0;
  input.selection = selection;

  DeployPlanner::Plan plan = DeployPlanner::plan(input, context);
  if (choice == IosVersionChoice::custom && !customVersion.empty() && plan.iosOverride) plan.version.isCustom = false;

  std::int64_t wait = 0;
  if (const JSONValue* value = args.raw["waitForProcessingSeconds"]) {
    if (auto whole = value->intValue()) wait = *whole;
    else if (auto real = value->doubleValue(); real && value->kind() == JSONValue::Kind::Double && *real == std::floor(*real))
      wait = static_cast<std::int64_t>(*real);
  }
  if (wait < 0 || wait > 3600) throw AgentError::badInput("0 through 3600", "waitForProcessingSeconds");
  plan.request.waitForProcessingSeconds = wait;
  DeployToolInput::requirePreflight(plan, fresh);
  return {std::move(plan), app};
}

JSONValue requestJSON(const DeployRequest& request) {
  auto text = [](const std::optional<std::string>& value) { return value ? JSONValue(*value) : JSONValue(); };
  return JSONValue::object(
      {{"platform", request.platform},
       {"lane", request.lane},
       {"bumpVersion", request.bumpVersion},
       {"customVersion", text(request.customVersion)},
       {"rollout", request.rollout ? JSONValue(*request.rollout) : JSONValue()},
       {"skipPreflight", request.skipPreflight},
       {"selection", request.selection ? request.selection->toJSON() : JSONValue()},
       {"iosBuildName", text(request.iosBuildName)},
       {"iosBuildNumber", request.iosBuildNumber ? JSONValue(static_cast<long long>(*request.iosBuildNumber)) : JSONValue()},
       {"submitVersion", text(request.submitVersion)},
       {"submitBuildNumber", text(request.submitBuildNumber)},
       {"waitForProcessingSeconds", JSONValue(static_cast<long long>(request.waitForProcessingSeconds))}});
}

JSONValue previewWithoutGates(const DeployPlanner::Plan& plan) {
  JSONValue preview = plan.json();
  if (JSONValue::Object* object = preview.mutableObject()) object->erase("gates");
  return preview;
}

JSONValue gatesJSON(const DeployPlanner::Plan& plan) {
  JSONValue gates = JSONValue::array();
  for (const auto& gate : plan.preGates) gates.push(gate.json());
  for (const auto& gate : plan.gates) gates.push(gate.json());
  return gates;
}

AgentError gateError(const DeployPlanner::Gate& gate, const DeployPlanner::Plan& plan, const LockManager& locks,
                     const std::string& appId) {
  const std::string reason = gate.reason.value_or("");
  if (gate.name == "lock") {
    const std::optional<LockManager::LockInfo> holder = locks.holder(appId, plan.request.platform);
    return AgentError::conflict(reason.empty() ? "deploy lock held" : reason, "lock_held",
                                {{"jobId", holder && holder->jobId ? JSONValue(*holder->jobId) : JSONValue()},
                                 {"lock", holder ? holder->toJSON() : JSONValue()}});
  }
  if (gate.name == "lane_available")
    return AgentError::preconditionFailed(reason.empty() ? "lane not available" : reason, "unknown_lane");
  if (gate.name == "preflight")
    return AgentError::preconditionFailed(reason.empty() ? "preflight required" : reason, "preflight_required",
                                          {{"preview", plan.json()}});
  return AgentError::preconditionFailed(reason.empty() ? gate.name + " gate failed" : reason, gate.name,
                                        {{"preview", plan.json()}});
}

JSONValue optionalBool(const std::optional<bool>& value) { return value ? JSONValue(*value) : JSONValue(); }
JSONValue optionalText(const std::optional<std::string>& value) { return value ? JSONValue(*value) : JSONValue(); }

JSONValue signingJSON(const SigningStatus& status) {
  return JSONValue::object({{"platform", std::string(toString(status.platform))},
                            {"keyPropertiesPresent", optionalBool(status.keyPropertiesPresent)},
                            {"releaseSigningWired", optionalBool(status.releaseSigningWired)},
                            {"storeFileResolvable", optionalBool(status.storeFileResolvable)},
                            {"alias", optionalText(status.alias)},
                            {"teamId", optionalText(status.teamId)},
                            {"bundleId", optionalText(status.bundleId)},
                            {"provisioningProfile", optionalText(status.provisioningProfile)},
                            {"ascApiKeyConfigured", optionalBool(status.ascApiKeyConfigured)}});
}

JSONValue adviceJSON(const IosVersionAdvice::Result& advice) {
  JSONValue pills = JSONValue::array();
  for (const auto& pill : advice.pills) {
    const char* tone = pill.tone == IosVersionAdvice::Tone::warn    ? "warn"
                       : pill.tone == IosVersionAdvice::Tone::muted ? "muted"
                                                                    : "info";
    pills.push(JSONValue::object({{"text", pill.text}, {"tone", tone}, {"help", pill.help}}));
  }
  return JSONValue::object(
      {{"pills", std::move(pills)},
       {"ascVersion", optionalText(advice.ascVersion)},
       {"maxTestFlightBuild",
        advice.maxTestFlightBuild ? JSONValue(static_cast<long long>(*advice.maxTestFlightBuild)) : JSONValue()},
       {"matchAsc", advice.matchAsc ? JSONValue::object({{"name", advice.matchAsc->name},
                                                         {"build", JSONValue(static_cast<long long>(advice.matchAsc->build))}})
                                    : JSONValue()}});
}

JSONValue imageJSON(const std::optional<DeployInventoryBuilder::ImageFileInfo>& image) {
  if (!image) return JSONValue();
  return JSONValue::object({{"filename", image->filename},
                            {"width", JSONValue(static_cast<long long>(image->width))},
                            {"height", JSONValue(static_cast<long long>(image->height))}});
}

JSONValue imagesJSON(const std::vector<DeployInventoryBuilder::ImageFileInfo>& images) {
  JSONValue list = JSONValue::array();
  for (const auto& image : images) list.push(imageJSON(image));
  return list;
}

JSONValue playImagesJSON(const DeployInventoryBuilder::LocaleImagesInventory& images) {
  return JSONValue::object({{"icon", imageJSON(images.icon)},
                            {"featureGraphic", imageJSON(images.featureGraphic)},
                            {"phoneScreenshots", imagesJSON(images.phoneScreenshots)},
                            {"sevenInchScreenshots", imagesJSON(images.sevenInchScreenshots)},
                            {"tenInchScreenshots", imagesJSON(images.tenInchScreenshots)}});
}

JSONValue appStoreImagesJSON(const DeployInventoryBuilder::LocaleIosImagesInventory& images) {
  return JSONValue::object({{"appStoreIcon1024", imageJSON(images.appStoreIcon1024)},
                            {"iphone69Screenshots", imagesJSON(images.iphone69Screenshots)},
                            {"ipad13Screenshots", imagesJSON(images.ipad13Screenshots)},
                            {"iphone65Screenshots", imagesJSON(images.iphone65Screenshots)},
                            {"ipad129Screenshots", imagesJSON(images.ipad129Screenshots)}});
}

JSONValue recordsJSON(const std::vector<DeployRecord>& records) {
  JSONValue list = JSONValue::array();
  for (const DeployRecord& record : records) list.push(record.toJSON());
  return list;
}

Handler deployPlanHandler(DeployToolServices services) {
  return [services = std::move(services)](const ToolCall& call) -> JSONValue {
    const PlannedDeploy planned = planDeployFromArguments(call.args, services);
    return JSONValue::object({{"request", requestJSON(planned.plan.request)},
                              {"preview", previewWithoutGates(planned.plan)},
                              {"gates", gatesJSON(planned.plan)},
                              {"canStart", planned.plan.failingGates().empty()}});
  };
}

Handler deployStartHandler(DeployToolServices services, std::shared_ptr<DeployService> deployService,
                           std::shared_ptr<EventBus> bus) {
  return [services = std::move(services), deployService = std::move(deployService),
          bus = std::move(bus)](const ToolCall& call) -> JSONValue {
    const PlannedDeploy planned = planDeployFromArguments(call.args, services);
    const JSONValue* confirm = call.args.raw["confirm"];
    if (!confirm || confirm->boolValue() != true) throw AgentError::confirmRequired("deploy_start", planned.plan.json());
    const std::vector<DeployPlanner::Gate> failing = planned.plan.failingGates();
    if (!failing.empty()) throw gateError(failing.front(), planned.plan, *services.locks, planned.app.summary.id);
    DeployService::Started started;
    try {
      started = deployService->start(planned.app.summary.id, planned.app.root, planned.plan.request);
    } catch (const DeployStartError& error) {
      throw deployStartAgentError(error);
    }
    bus->publish(TWEvent::DeployStarted{started.appId, started.platform, started.jobId, call.context.origin});
    return JSONValue::object({{"jobId", started.jobId},
                              {"lane", started.lane},
                              {"platform", started.platform},
                              {"appId", started.appId},
                              {"preview", planned.plan.json()}});
  };
}

Handler deployGetHandler(DeployToolServices services) {
  return [services = std::move(services)](const ToolCall& call) -> JSONValue {
    const std::string appIdArgument = call.args.requireString("appId");
    const Platform platform = *platformArgument(call.args, true);
    const ResolvedApp app = services.resolver.resolve(appIdArgument);
    services.configStore->ensureLoaded();
    const std::string platformText(toString(platform));
    const AppSummary& summary = app.summary;

    std::set<std::string> wanted{"lanes", "contract", "inventory", "lock", "preflight", "signing", "version_context",
                                 "dsym_prereqs", "ios_advice", "ios_readiness", "recent", "release_history"};
    if (const JSONValue* include = call.args.raw["include"]; include && include->arrayValue()) {
      std::set<std::string> listed;
      for (const JSONValue& element : *include->arrayValue())
        if (auto name = element.stringValue()) listed.insert(*name);
      if (!listed.empty()) {
        std::set<std::string> chosen;
        for (const std::string& name : listed)
          if (wanted.count(name)) chosen.insert(name);
        wanted = chosen;
      }
    }
    JSONValue result = JSONValue::object({{"appId", appIdArgument}, {"platform", platformText}});
    const std::vector<DeployRecord> records = ReleaseHistory::records(services.paths.jobsDirectory());
    if (wanted.count("lanes")) {
      JSONValue lanes = JSONValue::array();
      for (const std::string& lane :
           platform == Platform::android ? ProjectReader::androidLanes(app.root) : ProjectReader::iosLanes(app.root))
        lanes.push(JSONValue(lane));
      result.set("lanes", std::move(lanes));
    }
    const auto contract = DeployInventoryBuilder::fastfileContract(app.root, platform);
    const JSONValue contractJSON = JSONValue::object(
        {{"version", contract.version ? JSONValue(static_cast<long long>(*contract.version)) : JSONValue()},
         {"supported", contract.supported},
         {"message", contract.message}});
    if (wanted.count("contract")) result.set("contract", contractJSON);
    if (wanted.count("inventory")) {
      const auto inventory = DeployInventoryBuilder::build(appIdArgument, app.root, platform);
      JSONValue locales = JSONValue::array();
      for (const auto& locale : inventory.locales) {
        JSONValue text = JSONValue::object();
        for (const auto& [key, filled] : locale.text) text.set(key, JSONValue(filled));
        JSONValue changelogs = JSONValue::array();
        for (const std::string& code : locale.changelogs) changelogs.push(JSONValue(code));
        locales.push(JSONValue::object({{"locale", locale.locale},
                                        {"text", std::move(text)},
                                        {"changelogs", std::move(changelogs)},
                                        {"images", locale.images ? playImagesJSON(*locale.images) : JSONValue()},
                                        {"iosImages", locale.iosImages ? appStoreImagesJSON(*locale.iosImages) : JSONValue()}}));
      }
      result.set("inventory", JSONValue::object({{"appId", appIdArgument}, {"contract", contractJSON}, {"locales", std::move(locales)}}));
    }
    if (wanted.count("lock")) {
      const auto holder = services.locks->holder(summary.id, platformText);
      result.set("lock", holder ? holder->toJSON() : JSONValue());
    }
    if (wanted.count("preflight")) {
      std::optional<PreflightResult> cached = services.preflightRunner->cachedResult(summary.id, platform == Platform::ios);
      if (cached) {
        // The script's raw output may carry key material; agents get it redacted.
        if (cached->rawStdout) cached->rawStdout = SecretsRedactor::redact(*cached->rawStdout);
        if (cached->rawStderr) cached->rawStderr = SecretsRedactor::redact(*cached->rawStderr);
      }
      result.set("preflight", cached ? cached->toJSON() : JSONValue());
    }
    if (wanted.count("signing")) {
      const std::optional<SigningStatus> ios = ProjectReader::iosSigningStatus(app.root, services.ascClient->isKeyConfigured(), false);
      result.set("signing", JSONValue::object({{"android", signingJSON(ProjectReader::androidSigningStatus(app.root))},
                                               {"ios", ios ? signingJSON(*ios) : JSONValue()}}));
    }
    if (wanted.count("version_context")) {
      std::optional<std::int64_t> play;
      if (summary.androidApplicationId)
        play = ProjectReader::highestPlayVersionCode(services.playClient->cachedState(*summary.androidApplicationId));
      std::optional<std::int64_t> testflight;
      if (summary.iosBundleId) testflight = maxTestFlightBuild(services.ascClient->cachedState(*summary.iosBundleId));
      result.set("versionContext",
                 JSONValue::object({{"versionLocal", summary.versionLocal},
                                    {"versionName", summary.versionName},
                                    {"buildNumber", JSONValue(static_cast<long long>(summary.buildNumber))},
                                    {"playLiveVersionCode", play ? JSONValue(static_cast<long long>(*play)) : JSONValue()},
                                    {"testflightMaxBuild", testflight ? JSONValue(static_cast<long long>(*testflight)) : JSONValue()},
                                    {"iosVersionName", optionalText(summary.iosVersionName)},
                                    {"iosBuildNumber", summary.iosBuildNumber ? JSONValue(static_cast<long long>(*summary.iosBuildNumber)) : JSONValue()}}));
    }
    if (wanted.count("dsym_prereqs")) {
      if (platform == Platform::ios) {
        const DsymUploader::Prereqs prereqs = DsymUploader::prereqs(app.root);
        auto pathOrNull = [](const std::optional<fs::path>& path) { return path ? JSONValue(path->string()) : JSONValue(); };
        JSONValue missing = JSONValue::array();
        for (const std::string& message : prereqs.missing) missing.push(JSONValue(message));
        result.set("dsymPrereqs", JSONValue::object({{"dsymPath", pathOrNull(prereqs.dsymPath)},
                                                     {"plistPath", pathOrNull(prereqs.plistPath)},
                                                     {"uploadSymbolsBin", pathOrNull(prereqs.uploadSymbolsBin)},
                                                     {"missing", std::move(missing)}}));
      } else {
        result.set("dsymPrereqs", JSONValue());
      }
    }
    if (wanted.count("ios_advice")) {
      std::optional<IosVersionAdvice::Result> advice;
      if (platform == Platform::ios && summary.iosBundleId)
        advice = IosVersionAdvice::advise(summary.versionName, summary.buildNumber,
                                          services.ascClient->cachedState(*summary.iosBundleId));
      result.set("iosAdvice", advice ? adviceJSON(*advice) : JSONValue());
    }
    if (wanted.count("ios_readiness")) {
      const std::optional<std::string> keyGlob = services.configStore->ensureLoaded().apple.ascApiKeyJsonGlob;
      result.set("iosReadiness", platform == Platform::ios ? detail::iosReadinessJSON(IosSetupReadiness::evaluate(app.root, keyGlob))
                                                           : JSONValue());
    }
    if (wanted.count("recent")) {
      std::vector<DeployRecord> mine;
      for (const DeployRecord& record : records)
        if (record.appId == summary.id && record.platform == platformText && mine.size() < 5) mine.push_back(record);
      result.set("recent", recordsJSON(mine));
    }
    if (wanted.count("release_history")) {
      std::vector<DeployRecord> releases = ReleaseHistory::releaseRecords(records, summary.id);
      if (releases.size() > 50) releases.resize(50);
      result.set("releaseHistory", recordsJSON(releases));
    }
    return result;
  };
}

Handler deployUploadDsymsHandler(detail::AppResolver resolver, std::shared_ptr<JobManager> jobs,
                                 std::shared_ptr<LockManager> locks, std::shared_ptr<DsymUploader> uploader) {
  return [resolver = std::move(resolver), jobs = std::move(jobs), locks = std::move(locks),
          uploader = std::move(uploader)](const ToolCall& call) -> JSONValue {
    const std::string appIdArgument = call.args.requireString("appId");
    const ResolvedApp app = resolver.resolve(appIdArgument);
    const auto& platforms = app.summary.platforms;
    if (std::find(platforms.begin(), platforms.end(), Platform::ios) == platforms.end())
      throw AgentError::preconditionFailed(appIdArgument + " has no ios/ platform", "no_ios");
    const DsymUploader::Prereqs prereqs = DsymUploader::prereqs(app.root);
    const JSONValue* confirm = call.args.raw["confirm"];
    if (!confirm || confirm->boolValue() != true) {
      JSONValue missing = JSONValue::array();
      for (const std::string& message : prereqs.missing) missing.push(JSONValue(message));
      throw AgentError::confirmRequired(
          "deploy_upload_dsyms",
          JSONValue::object({{"ready", prereqs.isReady()},
                             {"missing", std::move(missing)},
                             {"dsymPath", prereqs.dsymPath ? JSONValue(prereqs.dsymPath->string()) : JSONValue()}}));
    }
    const DsymUploadFlow::Started started = DsymUploadFlow::start(jobs, locks, uploader, app.summary.id, app.root);
    return JSONValue::object({{"jobId", started.jobID}, {"appId", appIdArgument}});
  };
}

}  // namespace

AgentError deployStartAgentError(const DeployStartError& error) {
  using Kind = DeployStartError::Kind;
  const std::string message = error.what();
  switch (error.kind) {
    case Kind::noLanes:
      return AgentError::preconditionFailed(message, "no_lanes");
    case Kind::unknownLane:
      return AgentError::preconditionFailed(message, "unknown_lane");
    case Kind::iosBuildOverrideInvalid:
    case Kind::rolloutNotSupportedOnIos:
    case Kind::rolloutRequired:
    case Kind::rolloutOutOfRange:
    case Kind::customVersionFormat:
      return AgentError::validationFailed({{"request", message, "error"}});
    case Kind::lockHeld:
    case Kind::lockAcquireFailed:
      return AgentError::conflict(message, "lock_held");
    case Kind::tovrikLockHeld: {
      const auto& lock = error.tovrikLock;
      return AgentError::conflict(message, "tovrik_lock_held",
                                  {{"jobId", lock ? optionalText(lock->jobId) : JSONValue()},
                                   {"lane", lock ? optionalText(lock->lane) : JSONValue()},
                                   {"startedAt", lock ? optionalText(lock->startedAt) : JSONValue()}});
    }
    case Kind::projectBusy:
      return AgentError::conflict(message, "project_busy",
                                  {{"lane", JSONValue(error.lane)}, {"jobId", optionalText(error.jobID)}});
    case Kind::storeKeyMissing:
      return AgentError::notConfigured(message, error.platform == "android" ? "play_service_account" : "asc_api_key");
    case Kind::bumpFailed:
      return AgentError::preconditionFailed(message, "deploy_refused");
    case Kind::iosExportComplianceUnresolved:
      return AgentError::preconditionFailed(message, "export_compliance_unresolved");
    case Kind::fastfileContractMissing:
    case Kind::iosContractTooOldFineGrained:
    case Kind::iosContractTooOldCategory:
      return AgentError::preconditionFailed(message, "contract_too_old");
    case Kind::preflightFailing:
      return AgentError::preconditionFailed(message, "preflight_required");
  }
  return AgentError::preconditionFailed(message, "deploy_refused");
}

const std::set<std::string>& deployToolNames() {
  static const std::set<std::string> names{"deploy_plan", "deploy_start", "deploy_get", "deploy_upload_dsyms",
                                           "release_submit"};
  return names;
}

void registerDeployTools(ToolRegistry& registry, AppServices& services) {
  DeployToolServices shared{detail::AppResolver{services.scanner, services.configStore},
                            services.configStore,
                            services.playClient,
                            services.ascClient,
                            services.preflightRunner,
                            services.paths,
                            services.locks};
  registry.registerHandler("deploy_plan", deployPlanHandler(shared));
  registry.registerHandler("deploy_start", deployStartHandler(shared, services.deployService, services.bus));
  registry.registerHandler("deploy_get", deployGetHandler(shared));
  registerReleaseSubmitTool(registry, services);
  registry.registerHandler("deploy_upload_dsyms", deployUploadDsymsHandler(shared.resolver, services.jobs, services.locks,
                                                                           services.dsymUploader));
}

}  // namespace tw::AgentBindings
