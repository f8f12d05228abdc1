#include "TWDomain/Health/PortfolioSync.hpp"

#include <chrono>
#include <cmath>
#include <typeinfo>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Graphemes.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWCore/TWLog.hpp"
#include "TWIntegrations/GooglePlay/PlayErrors.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

const TWLog::Logger& portfolioSyncLog() {
  static const TWLog::Logger log = TWLog::logger("Tidewell", "portfolio-sync");
  return log;
}

JSONValue optionalText(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

// The error's own type name, without namespaces, as a reader of the log knows it.
std::string bareTypeName(const std::exception& error) {
  std::string name = detail::typeDescription(typeid(error));
  const auto lastColon = name.rfind("::");
  return lastColon == std::string::npos ? name : name.substr(lastColon + 2);
}

// Pauses and store calls run on the sweeping thread; a collaborator's own failure to pause is
// not the sweep's concern.
void pauseQuietly(const std::function<void(double)>& sleep, double seconds) {
  try {
    sleep(seconds);
  } catch (const std::exception&) {
  }
}

std::optional<JSONValue> readSweepState(const fs::path& folder) {
  std::string bytes;
  try {
    bytes = SmallFileReader::read(folder / PortfolioSync::stateFileName);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  try {
    JSONValue json = JSONValue::parse(bytes);
    if (json.objectValue()) return json;
  } catch (const std::exception&) {
  }
  portfolioSyncLog()->error("portfolio_sync: sweep-state corrupt");
  return std::nullopt;
}

}  // namespace

JSONValue SweepAppError::toJSON() const {
  return JSONValue::object({{"appId", appId}, {"platform", platform}, {"message", message}});
}

JSONValue SweepAppError::codedJSON() const {
  return JSONValue::object({{"app_id", appId}, {"platform", platform}, {"message", message}});
}

SweepAppError SweepAppError::fromCodedJSON(const JSONValue& json) {
  auto text = [&](const char* key) {
    const JSONValue* value = json[key];
    if (value == nullptr || !value->stringValue()) throw JSONDecodeError(std::string("missing text: ") + key);
    return *value->stringValue();
  };
  return {text("app_id"), text("platform"), text("message")};
}

JSONValue SweepProgress::toJSON() const {
  JSONValue::Array errorList;
  for (const auto& error : errors) errorList.push_back(error.toJSON());
  return JSONValue::object({
      {"running", running},
      {"startedAtIso", optionalText(startedAtIso)},
      {"currentAppId", optionalText(currentAppId)},
      {"currentPlatform", optionalText(currentPlatform)},
      {"completed", completed},
      {"total", total},
      {"errors", JSONValue(std::move(errorList))},
      {"lastFinishedAtIso", optionalText(lastFinishedAtIso)},
      {"lastForce", lastForce ? JSONValue(*lastForce) : JSONValue()},
  });
}

PortfolioSync::PortfolioSync(Deps deps) : deps_(std::move(deps)) {}

SweepProgress PortfolioSync::progressSnapshot() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

bool PortfolioSync::isRunning() const {
  std::lock_guard lock(mutex_);
  return progress_.running;
}

void PortfolioSync::resetProgress() {
  std::lock_guard lock(mutex_);
  progress_ = SweepProgress{};
}

void PortfolioSync::updateProgress(const std::function<void(SweepProgress&)>& change) {
  std::lock_guard lock(mutex_);
  change(progress_);
}

void PortfolioSync::persistSweepState(const std::string& finishedAtIso, bool force, std::int64_t completed,
                                      std::int64_t errors, double durationSeconds) const {
  const JSONValue state = JSONValue::object({
      {"last_sweep_at_iso", finishedAtIso},
      {"last_force", force},
      {"last_completed", completed},
      {"last_errors", errors},
      {"last_duration_s", std::round(durationSeconds * 100) / 100},
  });
  try {
    fs::create_directories(deps_.runtimeDir);
    AtomicFile::writeString(state.encoded(true), deps_.runtimeDir / stateFileName);
  } catch (const std::exception& error) {
    portfolioSyncLog()->error("portfolio_sync: failed to persist sweep-state: {}", error.what());
  }
}

PortfolioSync::StepOutcome PortfolioSync::runStoreStep(const SweepApp& app, const std::string& platform,
                                                      const std::function<void()>& call) {
  updateProgress([&](SweepProgress& progress) {
    progress.currentAppId = app.appId;
    progress.currentPlatform = platform;
  });
  try {
    call();
    return StepOutcome::done;
  } catch (const SweepCancelled&) {
    return StepOutcome::cancelled;
  } catch (const std::exception& error) {
    const bool android = platform == "android";
    portfolioSyncLog()->error("portfolio_sync: {} sync failed for {}: {}", android ? "play" : "asc", app.appId,
                              error.what());
    // An app not yet on Google Play is expected, not a failure worth recording.
    if (android && isPlayPackageMissing(error)) return StepOutcome::done;
    SweepAppError record{app.appId, platform, errorMessage(error)};
    updateProgress([&](SweepProgress& progress) { progress.errors.push_back(std::move(record)); });
    return StepOutcome::done;
  }
}

SweepResult PortfolioSync::sweep(bool force, const std::function<bool()>& shouldCancel, double pause) {
  {
    std::lock_guard lock(mutex_);
    if (progress_.running) return {true, "already_running", 0, {}};
    progress_ = SweepProgress{};
    progress_.running = true;
    progress_.startedAtIso = ISODate::string(deps_.now());
    progress_.lastForce = force;
  }
  const auto started = std::chrono::steady_clock::now();

  const std::vector<SweepApp> apps = deps_.scanApps();
  updateProgress([&](SweepProgress& progress) { progress.total = static_cast<std::int64_t>(apps.size()); });
  const bool playReady = deps_.playConfigured();
  const bool ascReady = deps_.ascConfigured();
  const auto total = static_cast<std::int64_t>(apps.size());

  if (apps.empty()) return finish({true, "no_apps", 0, {}});

  for (std::int64_t index = 0; index < total; ++index) {
    const SweepApp& app = apps[static_cast<std::size_t>(index)];
    if (shouldCancel && shouldCancel()) {
      portfolioSyncLog()->info("portfolio_sync: cancelled after {}/{}", index, total);
      return finish({true, "cancelled", index, {}});
    }
    if (index > 0 && pause > 0) pauseQuietly(deps_.sleep, pause);

    if (playReady && app.pkg && !app.pkg->empty()) {
      if (runStoreStep(app, "android", [&] { deps_.playSync(*app.pkg, force); }) == StepOutcome::cancelled)
        return finish({true, "cancelled", index, {}});
    }
    if (pause > 0) pauseQuietly(deps_.sleep, pause);
    if (ascReady) {
      const std::optional<std::string> bundleId = deps_.readIosBundleId(app.projectRoot);
      if (bundleId && !bundleId->empty()) {
        if (runStoreStep(app, "ios", [&] { deps_.ascSync(*bundleId, force); }) == StepOutcome::cancelled)
          return finish({true, "cancelled", index, {}});
      }
    }
    updateProgress([&](SweepProgress& progress) { progress.completed = index + 1; });
  }

  if (!playReady && !ascReady) return finish({true, "no_store_keys", total, {}});

  const double duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto errorCount = static_cast<std::int64_t>(progressSnapshot().errors.size());
  persistSweepState(ISODate::string(deps_.now()), force, total, errorCount, duration);
  return finish({false, std::nullopt, total, {}});
}

SweepResult PortfolioSync::finish(SweepResult result) {
  try {
    deps_.invalidateScanner();
  } catch (const std::exception& error) {
    portfolioSyncLog()->warn("portfolio_sync: scanner invalidation failed: {}", error.what());
  }
  const std::string finishedAt = ISODate::string(deps_.now());
  std::lock_guard lock(mutex_);
  progress_.running = false;
  progress_.currentAppId.reset();
  progress_.currentPlatform.reset();
  progress_.lastFinishedAtIso = finishedAt;
  result.errors = progress_.errors;
  return result;
}

bool PortfolioSync::shouldRunSweep(const fs::path& folder, Instant now, double minimumHours) {
  const std::optional<JSONValue> state = readSweepState(folder);
  if (!state || state->objectValue()->empty()) return true;
  const JSONValue* last = (*state)["last_sweep_at_iso"];
  const std::string* text = last ? last->stringPointer() : nullptr;
  if (text == nullptr || text->empty()) return true;
  const std::optional<Instant> at = ISODate::parse(*text);
  if (!at) return true;
  const double hours = std::chrono::duration<double>(now - *at).count() / 3600.0;
  return hours >= minimumHours;
}

std::string PortfolioSync::errorMessage(const std::exception& error) {
  const std::string whole = bareTypeName(error) + ": " + error.what();
  return graphemePrefix(whole, errorMessageLimit).value_or(whole);
}

bool PortfolioSync::isPlayPackageMissing(const std::exception& error) {
  if (dynamic_cast<const PlayPackageNotRegistered*>(&error) != nullptr) return true;
  const std::string_view description = error.what();
  return description.find("Package not found") != std::string_view::npos ||
         description.find("has no record of package") != std::string_view::npos;
}

}  // namespace tw
