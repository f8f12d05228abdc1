#include "Tidewell/Bindings/DeployCheckTools.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "TWCore/BlockingIO.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/DeployChecks/DeployChecksSupport.hpp"
#include "TWDomain/DeployChecks/ExportCompliance.hpp"
#include "TWDomain/DeployChecks/PreflightRunner.hpp"
#include "TWDomain/DeployChecks/ReleaseReadiness.hpp"
#include "TWDomain/DeployChecks/ScreenshotOrderService.hpp"
#include "TWDomain/Guides/IosBootstrapAudit.hpp"
#include "TWDomain/PlayKeyInbox.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/Health/PortfolioAggregates.hpp"
#include "TWDomain/Questionnaires/SDKDetector.hpp"
#include "TWDomain/StoreSync/ReleaseHistory.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWExecution/TerminalCommandCapture.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "Tidewell/Bindings/CredentialTools.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::AgentBindings {

namespace fs = std::filesystem;

namespace {

JSONValue lockHolderDetail(const LockManager::LockInfo& holder) {
  return JSONValue::object({{"jobId", holder.jobId ? JSONValue(*holder.jobId) : JSONValue()},
                            {"lane", holder.lane ? JSONValue(*holder.lane) : JSONValue()}});
}

std::string iosBundleIdOf(const ResolvedApp& app, const std::string& appIdArgument) {
  if (!app.summary.iosBundleId || app.summary.iosBundleId->empty()) {
    throw AgentError::preconditionFailed(appIdArgument + " has no iOS bundle id", "no_bundle_id");
  }
  return *app.summary.iosBundleId;
}

std::string cleanedLine(std::string line) {
  const std::string marker = "screenshots: ";
  for (std::size_t at = line.find(marker); at != std::string::npos; at = line.find(marker, at)) line.erase(at, marker.size());
  return line;
}

JSONValue cleanedLines(const std::vector<std::string>& lines) {
  JSONValue list = JSONValue::array();
  for (const std::string& line : lines) list.push(cleanedLine(line));
  return list;
}

}  // namespace

// ---- deploy_preflight ----

Handler deployPreflightHandler(detail::AppResolver resolver, std::shared_ptr<PreflightRunner> runner,
                               std::shared_ptr<PreflightFlight> flight) {
  return [resolver = std::move(resolver), runner = std::move(runner),
          flight = std::move(flight)](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    args.requireString("appId");
    const Platform platform = *platformArgument(args, true);
    const ResolvedApp app = resolver.resolve(*args.string("appId"));
    // Results and runs are keyed by the resolved app, so an alias reaches the same cache.
    const std::string& appId = app.summary.id;
    if (const JSONValue* force = args.raw["force"]; force && force->boolValue() == true) runner->invalidate(appId);

    const std::string key = appId + "|" + std::string(toString(platform));
    const PreflightResult result = flight->run(key, [&] {
      try {
        return platform == Platform::ios ? runner->runIos(appId, app.root) : runner->runAndroid(appId, app.root);
      } catch (const std::exception& error) {
        PreflightResult failing;
        failing.appId = appId;
        failing.pkg = app.summary.androidApplicationId;
        failing.checks = {PreflightCheck{"preflight runner", false, error.what(), std::nullopt, std::nullopt}};
        failing.cachedAt = std::chrono::system_clock::now();
        return failing;
      }
    });
    return result.toJSON();
  };
}

// ---- assets_order_verify and assets_order_repair ----

Handler assetsOrderVerifyHandler(detail::AppResolver resolver, std::shared_ptr<ASCClient> client,
                                 std::shared_ptr<ScreenshotOrderService> service) {
  return [resolver = std::move(resolver), client = std::move(client),
          service = std::move(service)](const ToolCall& call) -> JSONValue {
    const std::string appId = call.args.requireString("appId");
    const ResolvedApp app = resolver.resolve(appId);
    const std::string bundleId = iosBundleIdOf(app, appId);
    if (!client->isKeyConfigured()) {
      throw AgentError::notConfigured("no App Store Connect API key configured (apple.ascApiKeyJsonGlob)", "asc_key");
    }
    try {
      // A verification only reads: it never reorders the sets.
      return service->checkOrder(bundleId).toJSON();
    } catch (const AgentError&) {
      throw;
    } catch (const std::exception& error) {
      throw AgentError::upstreamFailed("asc", std::nullopt, error.what());
    }
  };
}

Handler assetsOrderRepairHandler(detail::AppResolver resolver, std::shared_ptr<ASCClient> client,
                                 std::shared_ptr<LockManager> locks, std::shared_ptr<ScreenshotOrderService> service) {
  return [resolver = std::move(resolver), client = std::move(client), locks = std::move(locks),
          service = std::move(service)](const ToolCall& call) -> JSONValue {
    const std::string appId = call.args.requireString("appId");
    const ResolvedApp app = resolver.resolve(appId);
    const std::string bundleId = iosBundleIdOf(app, appId);
    if (!client->isKeyConfigured()) {
      throw AgentError::notConfigured(
          "Add an App Store Connect API key in Settings → Keys & credentials (or signing_asc_key_write) first.",
          "asc_api_key");
    }
    const JSONValue* confirmValue = call.args.raw["confirm"];
    const bool confirm = confirmValue && confirmValue->boolValue() == true;
    if (confirm) {
      if (auto holder = locks->holder(app.summary.id, "ios")) {
        throw AgentError::conflict("an iOS deploy of " + app.summary.id + " is running — repair the order after it finishes",
                                   "lock_held", *lockHolderDetail(*holder).objectValue());
      }
    }
    ScreenshotOrderReport report;
    try {
      report = confirm ? service->applyOrder(bundleId) : service->checkOrder(bundleId);
    } catch (const AgentError&) {
      throw;
    } catch (const std::exception& error) {
      throw AgentError::upstreamFailed("asc", std::nullopt, error.what());
    }
    if (!confirm) {
      throw AgentError::confirmRequired(
          "assets_order_repair",
          JSONValue::object(
              {{"outOfOrder", report.outOfOrder}, {"pending", report.pending}, {"lines", cleanedLines(report.lines)}}));
    }
    return JSONValue::object({{"repaired", report.repaired},
                              {"outOfOrder", report.outOfOrder},
                              {"pending", report.pending},
                              {"allOrdered", report.outOfOrder == 0 && report.pending == 0},
                              {"lines", cleanedLines(report.lines)}});
  };
}

// ---- release_status ----

namespace {

std::optional<std::string> trimmedString(const ToolArguments& args, std::string_view key) {
  const JSONValue* value = args.raw[key];
  if (!value || !value->stringValue()) return std::nullopt;
  return trimmingWhitespaceAndNewlines(*value->stringValue());
}

// X.Y.Z digits and a positive build number.
bool isReleaseTarget(const std::string& version, const std::string& build) {
  int parts = 0;
  std::size_t digits = 0;
  for (char c : version) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else if (c == '.' && digits > 0) {
      ++parts;
      digits = 0;
    } else {
      return false;
    }
  }
  if (parts != 2 || digits == 0 || build.empty() || build.size() > 9) return false;
  for (char c : build)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return std::stol(build) > 0;
}

}  // namespace

ReleaseTarget releaseTarget(const ToolArguments& args, const detail::AppResolver& resolver) {
  ReleaseTarget target;
  const std::string appId = args.requireString("appId");
  target.app = resolver.resolve(appId);
  target.platform = *platformArgument(args, true);
  const ProjectReader::PubspecVersion pubspec = ProjectReader::pubspecVersion(target.app.root);
  target.version = trimmedString(args, "version").value_or(pubspec.versionName);
  target.buildNumber = trimmedString(args, "buildNumber").value_or(std::to_string(pubspec.buildNumber));
  if (!isReleaseTarget(target.version, target.buildNumber)) {
    throw AgentError::badInput("A valid X.Y.Z version and positive buildNumber are required", "version");
  }
  return target;
}

Handler releaseStatusHandler(detail::AppResolver resolver, std::shared_ptr<ASCClient> ascClient,
                             std::shared_ptr<PlayClient> playClient) {
  return [resolver = std::move(resolver), ascClient = std::move(ascClient),
          playClient = std::move(playClient)](const ToolCall& call) -> JSONValue {
    const ReleaseTarget target = releaseTarget(call.args, resolver);
    const bool refresh = call.args.raw["refresh"] && call.args.raw["refresh"]->boolValue() == true;
    if (target.platform == Platform::ios) {
      const std::optional<std::string> bundleId = ProjectReader::iosBundleId(target.app.root);
      if (!bundleId) throw AgentError::badInput("iOS bundle ID missing", "appId");
      std::optional<IosStoreState> state = refresh ? std::optional(ascClient->sync(*bundleId, false))
                                                   : ascClient->cachedState(*bundleId);
      return ReleaseReadiness::forIos(state, target.version, target.buildNumber).toJSON();
    }
    const std::optional<std::string> package = target.app.summary.androidApplicationId;
    if (!package) throw AgentError::badInput("Android package ID missing", "appId");
    std::optional<PlayState> state = refresh ? std::optional(playClient->sync(*package, false))
                                             : playClient->cachedState(*package);
    return ReleaseReadiness::forAndroid(state, target.version, target.buildNumber, "production").toJSON();
  };
}

// ---- app_audit ----

Handler appAuditHandler(detail::AppResolver resolver, ShipAuditInputs shipInputs) {
  auto flight = std::make_shared<SingleFlight<std::string, JSONValue>>();
  return [resolver = std::move(resolver), shipInputs = std::move(shipInputs), flight](const ToolCall& call) -> JSONValue {
    call.args.requireString("appId");
    const std::string kind = call.args.requireString("kind");
    const ResolvedApp app = resolver.resolve(*call.args.string("appId"));
    const std::string& appId = app.summary.id;
    return flight->run(appId + "|" + kind, [&]() -> JSONValue {
      if (kind == "export_compliance") {
        return BlockingIO::run([&] { return ExportCompliance::audit(appId, app.root).toJSON(); });
      }
      if (kind == "data_safety_detect") {
        return BlockingIO::run(
            [&] { return SDKDetector::detect(app.root, appId, std::chrono::system_clock::now()).toJSON(); });
      }
      // The catalogue offers the kind as "ios_bootstrap"; the shorter spelling is accepted as well.
      if (kind == "ios_boot" || kind == "ios_bootstrap") {
        return BlockingIO::run([&] {
          return IosBootstrapAudit::run(appId, app.root, std::chrono::system_clock::now()).toJSON();
        });
      }
      if (kind == "ios_ship_readiness") {
        const IosShipAudit::Inputs inputs = shipInputs ? shipInputs(app) : IosShipAudit::Inputs{};
        return BlockingIO::run([&] {
          return IosShipAudit::audit(appId, app.root, inputs, std::chrono::system_clock::now()).toJSON();
        });
      }
      throw AgentError::badInput("unknown audit kind " + kind, "kind");
    });
  };
}

// ---- portfolio_get ----

namespace {

JSONValue releaseAgesJSON(const fs::path& jobsFolder, const std::vector<std::string>& appIds, Instant now) {
  JSONValue ages = JSONValue::array();
  for (const std::string& appId : appIds) {
    std::optional<DeployRecord> last;
    try {
      last = ReleaseHistory::lastSuccessfulRelease(jobsFolder, appId);
    } catch (const std::exception&) {
    }
    JSONValue entry = JSONValue::object({{"appId", appId},
                                         {"lastReleaseAgeDays", JSONValue()},
                                         {"lastReleaseAt", JSONValue()},
                                         {"lastVersion", JSONValue()},
                                         {"lastPlatform", JSONValue()}});
    if (last) {
      const Instant at = last->finishedAt.value_or(last->startedAt);
      entry.set("lastReleaseAgeDays",
                static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::hours>(now - at).count() / 24));
      entry.set("lastReleaseAt", ISODate::plain(at));
      const std::optional<std::string> version = last->versionAfter ? last->versionAfter : last->aabVersionName;
      entry.set("lastVersion", version ? JSONValue(*version) : JSONValue());
      entry.set("lastPlatform", last->platform);
    }
    ages.push(std::move(entry));
  }
  return ages;
}

}  // namespace

Handler portfolioGetHandler(std::shared_ptr<PortfolioScanner> scanner, TWPaths paths,
                            PortfolioSectionReaders readers, std::function<PortfolioAggregates(std::int64_t days)> aggregates) {
  return [scanner = std::move(scanner), paths = std::move(paths), readers = std::move(readers),
          aggregates = std::move(aggregates)](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    JSONValue answer = JSONValue::object();
    std::optional<PortfolioAggregates> collected;  // one gathering serves both sections
    const std::int64_t days = std::clamp<std::int64_t>(args.intValue("days", 30), 7, 90);
    const JSONValue unwired = JSONValue::object(
        {{"error", JSONValue::object({{"code", "not_implemented"}, {"message", "this section is not wired yet"}})}});
    const std::pair<const char*, const char*> sections[] = {
        {"attention", "attention"}, {"reviews_snapshot", "reviewsSnapshot"}, {"crashes_snapshot", "crashesSnapshot"},
        {"release_ages", "releaseAges"}, {"top_movers", "topMovers"}, {"ranked", "ranked"},
        {"digest_summary", "digestSummary"}};
    for (const auto& [section, key] : sections) {
      if (!args.includes(section)) continue;
      if (auto reader = readers.find(section); reader != readers.end()) {
        answer.set(key, BlockingIO::run([&] { return reader->second(); }));
        continue;
      }
      if (std::string_view(section) == "ranked" || std::string_view(section) == "digest_summary") {
        if (!collected) collected = BlockingIO::run([&] { return aggregates(days); });
        if (std::string_view(section) == "digest_summary") {
          answer.set(key, collected->json());
        } else {
          JSONValue::Array ranked;
          for (const auto& app : collected->rankedApps()) ranked.push_back(app.json());
          answer.set(key, JSONValue(std::move(ranked)));
        }
        continue;
      }
      if (std::string_view(section) != "release_ages") {
        answer.set(key, unwired);
        continue;
      }
      std::vector<std::string> ids;
      if (std::optional<ScanResult> scan = scanner->lastResult())
        for (const AppSummary& app : scan->apps) ids.push_back(app.id);
      answer.set(key, BlockingIO::run([&] {
                   return releaseAgesJSON(paths.root() / "jobs", ids, std::chrono::system_clock::now());
                 }));
    }
    if (collected) {
      const std::optional<std::string> errors = collected->sourceErrors();
      const std::optional<std::string> notes = collected->notices();
      answer.set("metricError", errors ? JSONValue(*errors) : JSONValue());
      answer.set("metricNotes", notes ? JSONValue(*notes) : JSONValue());
    }
    return answer;
  };
}

// ---- credentials_play_key_use ----

namespace {

std::optional<fs::path> realPath(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  if (error) return std::nullopt;
  return resolved;
}

bool isInside(const fs::path& path, const fs::path& folder) {
  auto [folderEnd, pathIt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folderEnd == folder.end() && pathIt != path.end();
}

std::string homeFolder() { return DeployChecksSupport::expandingTilde("~"); }

// Keys are taken only from the user's own files: the home folder or the data root.
void checkAllowedKeyPath(const std::string& path, const TWPaths& paths) {
  const std::optional<fs::path> resolved = realPath(path);
  std::vector<fs::path> roots;
  if (auto home = realPath(homeFolder())) roots.push_back(*home);
  if (auto data = realPath(paths.root())) roots.push_back(*data);
  const bool allowed = resolved && std::any_of(roots.begin(), roots.end(),
                                               [&](const fs::path& root) { return isInside(*resolved, root); });
  if (!allowed) throw AgentError::badInput("a key file inside your home folder or Tidewell's key inbox", "path");
}

std::string shortenedHome(const std::string& path) {
  const std::string home = homeFolder();
  if (!home.empty() && home != "/" && path.rfind(home + "/", 0) == 0) return "~" + path.substr(home.size());
  return path;
}

}  // namespace

Handler credentialsPlayKeyUseHandler(TWPaths paths, std::shared_ptr<ConfigStore> configStore,
                                     std::function<bool(const std::string& storedPath)> save) {
  return [paths = std::move(paths), configStore = std::move(configStore),
          save = std::move(save)](const ToolCall& call) -> JSONValue {
    const ToolArguments& args = call.args;
    std::optional<std::string> current;
    try {
      current = configStore->ensureLoaded().resolvedServiceAccountJson();
      if (current) current = DeployChecksSupport::expandingTilde(*current);
    } catch (const std::exception&) {
    }

    std::string candidate;
    bool fromDownloads = false;
    if (std::optional<std::string> path = args.string("path"); path && !path->empty()) {
      candidate = DeployChecksSupport::expandingTilde(*path);
      if (candidate.empty() || candidate.front() != '/') throw AgentError::badInput("an absolute path", "path");
    } else if (args.raw["fromDownloads"] && args.raw["fromDownloads"]->boolValue() == true) {
      const std::optional<std::string> wanted = args.string("serviceAccount");
      auto found = BlockingIO::run(
          [&] { return PlayKeyInbox::findKey(fs::path(homeFolder()) / "Downloads", wanted); });
      if (!found) {
        throw AgentError::preconditionFailed(
            "No service-account JSON" + (wanted ? " for " + *wanted : std::string()) +
                " in ~/Downloads — check where Chrome saved it, or pass path.",
            "no_downloaded_key");
      }
      candidate = found->path;
      fromDownloads = true;
    } else {
      auto waiting = BlockingIO::run([&] { return PlayKeyInbox::scan(paths, current); });
      if (!waiting) {
        throw AgentError::preconditionFailed("No new Google Play key is waiting in Tidewell's inbox (" +
                                                 (paths.root() / "keys" / "GooglePlay").string() +
                                                 "). Follow kel-play-api-access-browser first (skill_get), or pass path.",
                                             "no_waiting_key");
      }
      candidate = waiting->path;
    }

    checkAllowedKeyPath(candidate, paths);
    const std::optional<std::string> email = BlockingIO::run([&] { return PlayKeyInbox::readKey(candidate); });
    if (!email) throw AgentError::badInput("not a Google service-account JSON key (type service_account)", "path");

    if (current && *current == candidate) {
      return JSONValue::object({{"saved", false}, {"alreadyInUse", true}, {"serviceAccount", *email}, {"path", candidate}});
    }
    const JSONValue* confirm = args.raw["confirm"];
    if (!confirm || confirm->boolValue() != true) {
      JSONValue preview = JSONValue::object(
          {{"serviceAccount", *email}, {"path", candidate}, {"replaces", current ? JSONValue(*current) : JSONValue()}});
      if (fromDownloads) preview.set("movesTo", (paths.root() / "keys" / "GooglePlay").string());
      throw AgentError::confirmRequired("credentials_play_key_use", std::move(preview));
    }
    if (fromDownloads) candidate = BlockingIO::run([&] { return PlayKeyInbox::adopt(candidate, paths).string(); });
    if (!save(shortenedHome(candidate))) {
      throw AgentError::preconditionFailed("Tidewell could not save the key setting — see system_errors.", "save_failed");
    }
    return JSONValue::object({{"saved", true},
                              {"serviceAccount", *email},
                              {"path", candidate},
                              {"next", "store_state_refresh(appId, platform: android) checks access. A permission "
                                       "error right after the Play Console invite usually clears within minutes."}});
  };
}

// ---- terminal_run ----

Handler terminalRunHandler(TWPaths paths, std::function<bool(const fs::path& script)> open) {
  return [paths = std::move(paths), open = std::move(open)](const ToolCall& call) -> JSONValue {
    const std::string command = call.args.requireString("command");
    std::string label = "Command from your AI agent";
    if (std::optional<std::string> given = call.args.string("label"); given && !given->empty()) label = *given;
    // What the person approves must be what runs: no control characters but newline and tab.
    try {
      TerminalCommandCapture::checkShowable(command, "command");
    } catch (const TerminalCommandCapture::UnsafeText&) {
      throw AgentError::badInput("a shell command", "command");
    }
    try {
      TerminalCommandCapture::checkShowable(label, "label");
    } catch (const TerminalCommandCapture::UnsafeText&) {
      throw AgentError::badInput("a label without control characters", "label");
    }
    const fs::path script =
        BlockingIO::run([&] { return TerminalCommandCapture(paths).runInTerminal(command, label); });
    if (!open(script)) {
      throw AgentError::preconditionFailed(
          "Terminal could not be opened — give the person the command to run themselves.", "terminal_unavailable");
    }
    return JSONValue::object({{"opened", true},
                              {"note", "Terminal shows the command and waits for the person to press Enter. The "
                                       "output stays in their Terminal — ask them how it went."}});
  };
}

}  // namespace tw::AgentBindings

// ---- Registration ----

namespace tw::AgentBindings {

const std::set<std::string>& deployCheckToolNames() {
  static const std::set<std::string> names{"assets_order_repair", "release_status", "credentials_play_key_use",
                                           "credentials_set",     "credentials_clear", "terminal_run"};
  return names;
}

void registerDeployCheckTools(ToolRegistry& registry, AppServices& services) {
  const detail::AppResolver resolver{services.scanner, services.configStore};
  registry.registerHandler("assets_order_repair", assetsOrderRepairHandler(resolver, services.ascClient, services.locks,
                                                                           services.screenshotOrder));
  registry.registerHandler("release_status", releaseStatusHandler(resolver, services.ascClient, services.playClient));
  registry.registerHandler(
      "credentials_play_key_use",
      credentialsPlayKeyUseHandler(services.paths, services.configStore,
                                   [container = services.weak_from_this()](const std::string& stored) {
                                     CredentialsPatch patch;
                                     patch.playServiceAccountJson = stored;
                                     return detail::lock(container)->saveCredentials(patch);
                                   }));
  CredentialsSave saveCredentials = [container = services.weak_from_this()](const CredentialsPatch& patch) {
    return detail::lock(container)->saveCredentials(patch);
  };
  registry.registerHandler("credentials_set", credentialsSetHandler(services.configStore, saveCredentials));
  registry.registerHandler("credentials_clear", credentialsClearHandler(services.configStore, saveCredentials));
  registry.registerHandler("terminal_run", terminalRunHandler(services.paths, [](const fs::path& script) {
                             try {
                               TerminalCommandCapture::openInTerminal(script);
                               return true;
                             } catch (const TerminalCommandCapture::OpenError&) {
                               return false;
                             }
                           }));
}

}  // namespace tw::AgentBindings
