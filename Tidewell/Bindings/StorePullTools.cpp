#include "Tidewell/Bindings/StorePullTools.hpp"

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWDomain/Handoffs/MetadataGenMarkerStore.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWDomain/StoreSync/AscPullService.hpp"
#include "TWDomain/StoreSync/AscReconcileService.hpp"
#include "TWDomain/StoreSync/MetadataDivergence.hpp"
#include "TWDomain/LocaleMap.hpp"
#include "TWDomain/StoreSync/PlayPullService.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWExecution/UUIDText.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "Tidewell/Bindings/BackgroundJob.hpp"
#include "Tidewell/Bindings/JobTools.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings {

namespace {

using Case = PullServiceError::Case;

JSONValue nullable(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

// Refuses while a deploy of the app holds the platform's lock; an unreadable lock file counts.
void checkDeployLock(const StorePullContext& context, const std::string& appId, const std::string& platform,
                     const std::string& message) {
  try {
    PullServiceSupport::checkNoDeploy(context.locks, appId, platform);
  } catch (const PullServiceError& error) {
    JSONValue::Object detail{{"jobId", nullable(error.jobId)}, {"lane", nullable(error.lane)}};
    throw AgentError::conflict(message, "lock_held", std::move(detail));
  }
}

std::string platformName(Platform platform) { return platform == Platform::ios ? "ios" : "android"; }

// Runs `body` on a new thread of its own, cancellable through the job.
void startJob(const std::shared_ptr<JobManager>&, const std::string&, const std::shared_ptr<LateCancelBox>& box,
              std::function<void(std::stop_token)> body) {
  startBackgroundJob(box, std::move(body));
}

}  // namespace

AgentError pullAgentError(std::exception_ptr error, const std::string& service) {
  try {
    std::rethrow_exception(error);
  } catch (const AgentError& agent) {
    return agent;
  } catch (const PullServiceError& pull) {
    switch (pull.kind) {
      case Case::invalidLocales: {
        std::string codes;
        for (const auto& code : pull.codes) codes += (codes.empty() ? "" : ", ") + code;
        return AgentError::badInput("invalid locales: " + codes, "locales");
      }
      case Case::queueFull: return AgentError::busy(pull.message, 0, 0);
      case Case::pullFailed:
        return AgentError::upstreamFailed(service, std::nullopt,
                                          pull.message + (pull.logID ? " (log " + *pull.logID + ")" : ""));
      case Case::noApplicationID: return AgentError::preconditionFailed(pull.message, "no_package");
      case Case::noBundleID: return AgentError::preconditionFailed(pull.message, "no_bundle_id");
      case Case::noServiceAccount: return AgentError::notConfigured(pull.message, "play_service_account");
      case Case::noAscKey: return AgentError::notConfigured(pull.message, "asc_api_key");
      case Case::rateLimited: return AgentError::rateLimited(60);
      case Case::invalidSnapshotID:
      case Case::snapshotEscapes:
      case Case::invalidLogID:
      case Case::logEscapes: return AgentError::badInput(pull.message, "id");
      case Case::snapshotNotFound: return AgentError::notFound("snapshot", "");
      case Case::logNotFound: return AgentError::notFound("log", "");
      case Case::deployRunning:
        return AgentError::conflict(pull.message, "lock_held",
                                    JSONValue::Object{{"jobId", nullable(pull.jobId)}, {"lane", nullable(pull.lane)}});
    }
  } catch (const std::exception& other) {
    return AgentError::internalError(other.what(), newUUIDLowercase());
  } catch (...) {
  }
  return AgentError::internalError("unknown error", newUUIDLowercase());
}

Handler storePullHandler(StorePullContext context) {
  return [context = std::move(context)](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const ResolvedApp app = context.resolver.resolve(appId);
    // Locks, lanes and queues answer to the portfolio's id, whatever name the agent used.
    const std::string key = app.summary.id;
    std::string presetText = "full";
    if (auto raw = args.value("preset"); raw && raw->stringPointer()) presetText = *raw->stringPointer();
    const auto preset = PullPresets::presetFromString(presetText);
    if (!preset) throw AgentError::badInput("full, fields_only or images_only", "preset");
    const std::optional<std::string> field = args.string("field");
    const std::optional<JSONValue::Object> spec = args.object("spec");
    const std::optional<std::string> locale = args.string("locale");
    const std::string name = platformName(platform);
    checkDeployLock(context, key, name, "a " + name + " deploy of " + key + " is running — pull after it finishes");

    std::function<void(std::stop_token)> work;
    const auto jobs = context.jobs;
    std::string jobID;
    auto box = std::make_shared<LateCancelBox>();
    auto rescan = context.rescan;
    if (platform == Platform::ios) {
      if (app.summary.iosBundleId.value_or("").empty())
        throw AgentError::preconditionFailed(appId + " has no iOS bundle id", "no_bundle_id");
      const auto cached = context.ascClient->cachedState(*app.summary.iosBundleId);
      const std::string source = PullPresets::defaultAscSource(cached ? &*cached : nullptr);
      const std::vector<std::string> classes = cached ? cached->screenshotDeviceClasses : std::vector<std::string>{};
      AscPullSpec request;
      if (spec) {
        request = AscPullSpec::parse(*spec, locale, source, classes);
      } else {
        PlayPullLocales locales = PlayPullLocales::all();
        if (locale) locales = PlayPullLocales::list({*locale});
        else if (field) locales = PlayPullLocales::list({"en-US"});
        request = AscPullSpec::singleField(*preset, field, locales, source, classes);
      }
      jobID = jobs->create("pull", {{"appId", appId}, {"platform", name}}, [box] { return box->cancel(); }).id;
      work = [pulls = context.ascPulls, lanes = context.lanes, jobs, jobID, key, root = app.root, request,
              rescan](std::stop_token stop) {
        jobs->append(jobID, JobEvent::status("queued"));
        jobs->append(jobID, JobEvent::status("running"));
        try {
          const auto runner = [lanes, key, stop](const AscPull::ApplyStep& step) {
            return lanes->withLane(ProjectLanes::Key{key, ProjectLanes::Lane::content()}, ProjectLanes::contentTimeout,
                                   step, stop);
          };
          const AscPullResult result = pulls->pull(key, root, request, std::chrono::system_clock::now(), runner, stop);
          if (rescan) rescan();
          const std::string snapshot = result.snapshotID.value_or("");
          jobs->append(jobID, JobEvent::log(JobEvent::Stream::meta,
                                            "pulled " + std::to_string(result.writtenFiles.size()) + " file(s) from the " +
                                                result.effectiveSource + " version; snapshot " +
                                                (snapshot.empty() ? "-" : snapshot) + "; log " + result.logID));
          jobs->append(jobID, JobEvent::status("done", std::nullopt, std::nullopt,
                                               {{"written", std::to_string(result.writtenFiles.size())},
                                                {"snapshotId", snapshot},
                                                {"logId", result.logID},
                                                {"skipped", std::to_string(result.skippedTargets.size())},
                                                {"effectiveSource", result.effectiveSource},
                                                {"fallbackApplied", result.fallbackApplied ? "true" : "false"}}));
          jobs->append(jobID, JobEvent::done(0));
        } catch (...) {
          if (stop.stop_requested()) {
            jobs->append(jobID, JobEvent::error("cancelled"));
          } else {
            jobs->append(jobID, JobEvent::error(pullAgentError(std::current_exception(), "asc").summary()));
          }
        }
      };
    } else {
      if (app.summary.androidApplicationId.value_or("").empty())
        throw AgentError::preconditionFailed(appId + " has no Android applicationId", "no_package");
      PlayPullLocales locales = locale ? PlayPullLocales::list({*locale}) : PlayPullLocales::all();
      const PlayPullSpec request =
          spec ? PlayPullSpec::parse(*spec, locale) : PlayPullSpec::singleField(*preset, field, locales);
      std::optional<std::string> keyPath;
      try {
        keyPath = context.configStore->ensureLoaded().resolvedServiceAccountJson();
      } catch (const std::exception&) {
        // Without a readable configuration the pull goes on without a key.
      }
      jobID = jobs->create("pull", {{"appId", appId}, {"platform", name}}, [box] { return box->cancel(); }).id;
      work = [pulls = context.playPulls, lanes = context.lanes, jobs, jobID, key, root = app.root, request, keyPath,
              rescan](std::stop_token stop) {
        jobs->append(jobID, JobEvent::status("queued"));
        jobs->append(jobID, JobEvent::status("running"));
        try {
          const auto runner = [lanes, key, stop](const PlayPull::ApplyStep& step) {
            return lanes->withLane(ProjectLanes::Key{key, ProjectLanes::Lane::content()}, ProjectLanes::contentTimeout,
                                   step, stop);
          };
          const PlayPullResult result =
              pulls->pull(key, root, request, keyPath, std::chrono::system_clock::now(), runner, stop);
          if (rescan) rescan();
          const std::string snapshot = result.snapshotID.value_or("");
          jobs->append(jobID, JobEvent::log(JobEvent::Stream::meta,
                                            "pulled " + std::to_string(result.writtenFiles.size()) +
                                                " file(s); snapshot " + (snapshot.empty() ? "-" : snapshot) +
                                                "; log " + result.logID));
          jobs->append(jobID, JobEvent::status("done", std::nullopt, std::nullopt,
                                               {{"written", std::to_string(result.writtenFiles.size())},
                                                {"snapshotId", snapshot},
                                                {"logId", result.logID},
                                                {"skipped", std::to_string(result.skippedTargets.size())}}));
          jobs->append(jobID, JobEvent::done(0));
        } catch (...) {
          if (stop.stop_requested()) {
            jobs->append(jobID, JobEvent::error("cancelled"));
          } else {
            jobs->append(jobID, JobEvent::error(pullAgentError(std::current_exception(), "play").summary()));
          }
        }
      };
    }
    startJob(jobs, jobID, box, std::move(work));
    return JSONValue::object({{"jobId", jobID}, {"appId", appId}, {"platform", name}});
  };
}

Handler storePullRestoreHandler(StorePullContext context) {
  return [context = std::move(context)](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const std::string snapshotId = args.requireString("snapshotId");
    const ResolvedApp app = context.resolver.resolve(appId);
    const std::string key = app.summary.id;
    const bool confirmed = args.value("confirm") && args.value("confirm")->boolValue().value_or(false);
    if (!confirmed) {
      throw AgentError::confirmRequired(
          "store_pull_restore",
          JSONValue::object({{"snapshotId", snapshotId},
                             {"restores", "the fastlane tree from the pull's pre-write snapshot"}}));
    }
    const std::string name = platformName(platform);
    // The fastlane tree must not change under an upload.
    checkDeployLock(context, key, name, "a " + name + " deploy of " + key + " is running — restore after it finishes");
    const PullRestoreResult result = context.lanes->withLane(
        ProjectLanes::Key{key, ProjectLanes::Lane::content()}, ProjectLanes::contentTimeout, [&] {
          try {
            return BlockingIO::run([&] {
              return platform == Platform::ios ? context.ascPulls->restoreSnapshot(key, app.root, snapshotId)
                                               : context.playPulls->restoreSnapshot(key, app.root, snapshotId);
            });
          } catch (...) {
            throw pullAgentError(std::current_exception(), platform == Platform::ios ? "asc" : "play");
          }
        });
    if (context.rescan) context.rescan();
    return JSONValue::object({{"restored", JSONValue(JSONValue::Array(result.restoredFiles.begin(), result.restoredFiles.end()))},
                              {"deleted", JSONValue(JSONValue::Array(result.deletedFiles.begin(), result.deletedFiles.end()))}});
  };
}

namespace {

JSONValue pullInfo(const StorePullContext& context, const ToolCall& call) {
  const ToolArguments& args = call.args;
  const std::string appId = args.requireString("appId");
  const Platform platform = *platformArgument(args, true);
  const std::string view = args.requireString("view");
  const ResolvedApp app = context.resolver.resolve(appId);
  const std::string key = app.summary.id;
  const bool ios = platform == Platform::ios;
  if (view == "options") {
    const bool refresh = args.boolValue("refresh", false);
    if (ios) return refresh ? context.ascPulls->refreshOptions(app.root).toJSON()
                            : context.ascPulls->options(app.root, std::chrono::system_clock::now()).toJSON();
    return refresh ? context.playPulls->refreshOptions(app.root).toJSON()
                   : context.playPulls->options(app.root, std::chrono::system_clock::now()).toJSON();
  }
  if (view == "queue") {
    auto encode = [](const auto& state) {
      JSONValue::Array queued;
      for (const auto& job : state.queued) queued.push_back(job.toJSON());
      return JSONValue::object(
          {{"inFlight", state.inFlight ? state.inFlight->toJSON() : JSONValue()}, {"queued", JSONValue(std::move(queued))}});
    };
    return ios ? encode(context.ascPulls->queueState(key)) : encode(context.playPulls->queueState(key));
  }
  if (view == "log") {
    const std::string logId = args.requireString("logId");
    std::string text = ios ? context.ascPulls->readLog(logId) : context.playPulls->readLog(logId);
    // The last 200000 characters: count code points back from the end.
    constexpr std::size_t keep = 200000;
    std::size_t start = text.size();
    for (std::size_t counted = 0; start > 0 && counted < keep;) {
      --start;
      if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++counted;
    }
    text.erase(0, start);
    return JSONValue::object({{"logId", logId}, {"text", text}});
  }
  if (view == "result") {
    const std::string jobId = args.requireString("jobId");
    if (auto outcome = context.jobs->outcome(jobId)) return JobTools::jobJSON(outcome->summary, outcome);
    if (context.jobs->summary(jobId)) return JSONValue::object({{"jobId", jobId}, {"done", false}});
    throw AgentError::notFound("job", jobId);
  }
  throw AgentError::badInput("options | queue | log | result", "view");
}

}  // namespace

Handler storePullInfoHandler(StorePullContext context) {
  return [context = std::move(context)](const ToolCall& call) -> JSONValue {
    try {
      return pullInfo(context, call);
    } catch (const PullServiceError&) {
      // The pull services' refusals reach the agent as the pull tools give them.
      throw pullAgentError(std::current_exception(), call.args.string("platform") == "ios" ? "asc" : "play");
    }
  };
}

Handler storeReconcileAscHandler(StorePullContext context) {
  return [context = std::move(context)](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    const std::string appId = args.requireString("appId");
    const ResolvedApp app = context.resolver.resolve(appId);
    const std::string key = app.summary.id;
    const std::string bundleId = app.summary.iosBundleId.value_or("");
    if (bundleId.empty()) throw AgentError::preconditionFailed(appId + " has no iOS bundle id", "no_bundle_id");
    if (!context.ascClient->isKeyConfigured()) {
      throw AgentError::notConfigured(
          "Add an App Store Connect API key in Settings → Keys & credentials (or signing_asc_key_write) first.",
          "asc_api_key");
    }
    AscReconcileService::Options options;
    options.repairOrder = args.boolValue("repairOrder", false);
    options.overwriteQuestionnaires = args.boolValue("overwriteQuestionnaires", false);
    if (!args.boolValue("confirm", false)) {
      JSONValue::Array steps;
      for (auto step : AscReconcileService::allSteps()) steps.emplace_back(AscReconcileService::rawName(step));
      throw AgentError::confirmRequired("store_reconcile_asc",
                                        JSONValue::object({{"steps", JSONValue(std::move(steps))},
                                                           {"repairOrder", options.repairOrder},
                                                           {"overwriteQuestionnaires", options.overwriteQuestionnaires}}));
    }
    checkDeployLock(context, key, "ios", "an iOS deploy of " + key + " is running — sync from ASC after it finishes");
    const AscReconcileService::Deps deps =
        AscReconcileService::live(bundleId, key, app.root, context.ascClient, context.ascPulls, context.rescan, context.lanes);
    auto box = std::make_shared<LateCancelBox>();
    const auto jobs = context.jobs;
    const std::string jobID =
        jobs->create("asc_reconcile", {{"appId", appId}, {"platform", "ios"}}, [box] { return box->cancel(); }).id;
    startJob(jobs, jobID, box, [jobs, jobID, deps, options](std::stop_token stop) {
      const auto outcomes = AscReconcileService::run(
          options, deps,
          [&](const AscReconcileService::Outcome& outcome) {
            const std::string status = AscReconcileService::toString(outcome.status);
            jobs->append(jobID, JobEvent::status(AscReconcileService::rawName(outcome.step), std::nullopt, std::nullopt,
                                                 {{"status", status}, {"detail", outcome.detail}}));
            jobs->append(jobID, JobEvent::log(JobEvent::Stream::meta, AscReconcileService::label(outcome.step) + ": " +
                                                                          status + " — " + outcome.detail));
          },
          stop);
      const auto [summary, allOk] = AscReconcileService::summary(outcomes);
      jobs->append(jobID, JobEvent::log(JobEvent::Stream::meta, summary));
      if (stop.stop_requested()) {
        jobs->append(jobID, JobEvent::error("cancelled"));
      } else {
        jobs->append(jobID, JobEvent::done(allOk ? 0 : 1));
      }
    });
    return JSONValue::object({{"jobId", jobID}, {"appId", appId}});
  };
}

const std::set<std::string>& storePullToolNames() {
  static const std::set<std::string> names{"store_pull", "store_pull_restore", "store_reconcile_asc"};
  return names;
}

void registerStorePullTools(ToolRegistry& registry, AppServices& services) {
  StorePullContext context;
  context.resolver = detail::AppResolver{services.scanner, services.configStore};
  context.playPulls = services.playPullService;
  context.ascPulls = services.ascPullService;
  context.ascClient = services.ascClient;
  context.jobs = services.jobs;
  context.locks = services.locks;
  context.lanes = services.projectLanes;
  context.configStore = services.configStore;
  context.rescan = [box = services.rescanBox] { box->get()(); };
  registry.registerHandler("store_pull", storePullHandler(context));
  registry.registerHandler("store_pull_restore", storePullRestoreHandler(context));
  registry.registerHandler("store_reconcile_asc", storeReconcileAscHandler(context));
}

MetadataReadSources metadataReadSources() {
  MetadataReadSources sources;
  sources.divergences = [](const TWPaths& paths, const std::string& bundleId,
                           const std::optional<std::string>& privacyPolicyUrl,
                           const std::vector<std::pair<std::string, std::optional<LocaleMetadata>>>& locales) {
    const auto lastPull = AscPullLastStore::read(paths.root(), bundleId);
    JSONValue::Array divergences;
    for (const auto& [locale, listing] : locales) {
      // The record holds App Store Connect's codes.
      for (const auto& divergence :
           MetadataDivergence::compute(LocaleMap::ascLocale(locale), listing, privacyPolicyUrl, lastPull, {}))
        divergences.push_back(divergence.json());
    }
    return divergences;
  };
  sources.generationMarker = [](const std::filesystem::path& project, const std::string& platform,
                                const std::string& locale, const std::string& scope) -> std::optional<JSONValue> {
    if (auto marker = MetadataGenMarkerStore::read(project, platform, locale, scope)) return marker->toJSON();
    return std::nullopt;
  };
  return sources;
}

}  // namespace tw::AgentBindings
