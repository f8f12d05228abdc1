#include "TWDomain/StoreSync/StoreStateRefreshFlow.hpp"

#include <chrono>
#include <exception>
#include <utility>

#include "TWCore/EventBus.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

namespace {

TWLog::Logger& logger() {
  static TWLog::Logger channel = TWLog::logger("store-refresh");
  return channel;
}

JSONValue dateOrNull(const std::optional<Instant>& date) {
  return date ? JSONValue(ISODate::plain(*date)) : JSONValue();
}

// A follow-up step that fails must not cost the caller the fresh state it already has.
template <class Step>
void runFollowUp(const char* what, const std::string& appId, Step&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    logger()->warn("{} failed for {}: {}", what, appId, error.what());
  } catch (...) {
    logger()->warn("{} failed for {}", what, appId);
  }
}

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
  return text && !text->empty() ? text : std::nullopt;
}

}  // namespace

JSONValue StoreStateRefreshFlow::Outcome::json() const {
  return JSONValue::object({
      {"platform", JSONValue(toString(platform))},
      {"debounced", debounced},
      {"rateLimited", rateLimited},
      {"nextSyncAt", dateOrNull(nextSyncAt)},
      {"fetchedAt", dateOrNull(fetchedAt)},
      {"error", error ? JSONValue(*error) : JSONValue()},
      {"driftDetected", driftDetected},
  });
}

StoreStateRefreshFlow::StoreStateRefreshFlow(Deps deps) : deps_(std::move(deps)) {}

const std::string& StoreStateRefreshFlow::missingAscKeyText() {
  static const std::string text =
      TW_L("No App Store Connect API key is set up — add one in Settings → Keys & credentials",
           "store-state refresh error without an App Store Connect key");
  return text;
}

const std::string& StoreStateRefreshFlow::missingServiceAccountText() {
  static const std::string text =
      TW_L("No Google Play service account is set up — choose its key file in Settings → Keys & credentials",
           "store-state refresh error without a Google Play service account");
  return text;
}

namespace {

// A clock set back gives a negative span, which also counts as recent.
std::optional<Instant> withinWindow(const std::map<std::string, Instant>& table, const std::string& key, Instant now,
                                    double window) {
  auto found = table.find(key);
  if (found == table.end()) return std::nullopt;
  if (std::chrono::duration<double>(now - found->second).count() < window) return found->second;
  return std::nullopt;
}

}  // namespace

std::optional<Instant> StoreStateRefreshFlow::debouncedSince(const std::string& key, Instant now, bool debounce) {
  if (!debounce) return std::nullopt;
  std::lock_guard lock(mutex_);
  return withinWindow(lastRefresh_, key, now, debounceWindow);
}

std::optional<Instant> StoreStateRefreshFlow::claim(const std::string& key, Instant now, bool debounce) {
  std::lock_guard lock(mutex_);
  if (debounce) {
    if (auto since = withinWindow(lastRefresh_, key, now, debounceWindow)) return since;
  }
  lastRefresh_[key] = now;
  return std::nullopt;
}

StoreStateRefreshFlow::Outcome StoreStateRefreshFlow::debouncedOutcome(Platform platform, Instant since) const {
  Outcome outcome;
  outcome.platform = platform;
  outcome.debounced = true;
  outcome.fetchedAt = since;
  return outcome;
}

StoreStateRefreshFlow::Outcome StoreStateRefreshFlow::refresh(const AppSummary& app,
                                                               const std::filesystem::path& projectFolder,
                                                               Platform platform, bool forceSync, bool debounce) {
  const std::string key = app.id + "|" + std::string(toString(platform));
  const Instant now = deps_.now ? deps_.now() : std::chrono::system_clock::now();

  if (auto since = debouncedSince(key, now, debounce)) return debouncedOutcome(platform, *since);

  Outcome outcome;
  outcome.platform = platform;
  if (platform == Platform::ios) {
    auto bundleId = nonEmpty(app.iosBundleId);
    if (!bundleId) bundleId = nonEmpty(ProjectReader::iosBundleId(projectFolder));
    if (!bundleId) {
      throw AgentError::preconditionFailed(app.id + TW_L(" has no iOS bundle id", "app id in front"), "no_bundle_id");
    }
    // Recorded before the store call, so refreshes arriving meanwhile are debounced.
    if (auto since = claim(key, now, debounce)) return debouncedOutcome(platform, *since);
    IosStoreState state = deps_.ascSync(*bundleId, forceSync);
    if (deps_.inferSubmissions) {
      runFollowUp("submission inference", app.id, [&] { deps_.inferSubmissions(projectFolder, state); });
    }
    bool drift = false;
    if (deps_.driftCheck) {
      runFollowUp("drift check", app.id, [&] { drift = deps_.driftCheck(app.id, app.name, state); });
    }
    if (deps_.rescan) runFollowUp("rescan", app.id, [&] { deps_.rescan(); });
    if (deps_.bus) deps_.bus->publish(TWEvent::StoreStateUpdated{app.id, "ios"});

    outcome.rateLimited = state.rateLimited;
    outcome.nextSyncAt = state.nextSyncAt;
    outcome.fetchedAt = state.fetchedAt;
    outcome.error = state.ascApiKeyAvailable ? state.error : std::optional<std::string>(missingAscKeyText());
    outcome.driftDetected = drift;
    outcome.ios = std::move(state);
    return outcome;
  }

  auto packageName = nonEmpty(app.androidApplicationId);
  if (!packageName) {
    throw AgentError::preconditionFailed(app.id + TW_L(" has no Android applicationId", "app id in front"),
                                         "no_package");
  }
  if (auto since = claim(key, now, debounce)) return debouncedOutcome(platform, *since);
  PlayState state = deps_.playSync(*packageName, forceSync);
  if (deps_.rescan) runFollowUp("rescan", app.id, [&] { deps_.rescan(); });
  if (deps_.bus) deps_.bus->publish(TWEvent::StoreStateUpdated{app.id, "android"});

  outcome.rateLimited = state.rateLimited;
  outcome.nextSyncAt = state.nextSyncAt;
  outcome.fetchedAt = state.fetchedAt;
  outcome.error = state.serviceAccountAvailable ? state.error : std::optional<std::string>(missingServiceAccountText());
  outcome.play = std::move(state);
  return outcome;
}

}  // namespace tw
