#include "Tidewell/Window/Screens/StoreSetup/ManualStepChecks.hpp"

#include <exception>

#include "TWCore/ConfigStore.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/PlaySidecarReader.hpp"
#include "TWDomain/StoreSync/StoreSetupFacts.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

using mcKind = ManualStep::Kind;

ManualStepPresentation ManualStepPresentation::make(mcKind kind, const std::optional<AppSummary>& app) {
  ManualSteps::AppFacts facts;
  if (app) {
    facts = {app->name, app->id, app->androidApplicationId, app->iosBundleId};
  } else {
    facts.name = localized("your app");
  }
  ManualStep step;
  switch (kind) {
    case mcKind::playDeveloperAccount: step = ManualSteps::playDeveloperAccount(); break;
    case mcKind::playApiAccess: step = ManualSteps::playApiAccess(); break;
    case mcKind::playCreateApp: step = ManualSteps::playCreateApp(facts); break;
    case mcKind::playRelease: step = ManualSteps::playRelease(facts); break;
    case mcKind::appleDeveloperAccount: step = ManualSteps::appleDeveloperAccount(); break;
    case mcKind::ascApiKey: step = ManualSteps::ascApiKey(); break;
    case mcKind::ascCreateApp: step = ManualSteps::ascCreateApp(facts); break;
  }
  return {std::move(step), app, {}};
}

std::string ManualStepPresentation::id() const {
  return std::string(ManualStep::rawValue(step.kind)) + "|" + (app ? app->id : std::string());
}

namespace ManualStepChecks {

Deps Deps::over(const std::shared_ptr<AppServices>& services) {
  Deps deps;
  deps.config = [store = services->configStore]() -> std::optional<TWConfig> {
    try {
      return store->ensureLoaded();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  deps.scanInbox = [paths = services->paths](const std::optional<std::string>& excluding) {
    return PlayKeyInbox::scan(paths, excluding);
  };
  deps.refresh = [flow = services->storeStateRefresh](const AppSummary& app, Platform platform) {
    return flow->refresh(app, app.path, platform, true, false);
  };
  deps.ascCachedState = [client = services->ascClient](const std::string& bundleId) {
    return client->cachedState(bundleId);
  };
  deps.ascKeyPath = [](const TWConfig& config) { return P8Keystore::resolveKeyPath(config.apple.ascApiKeyJsonGlob); };
  return deps;
}

std::string abbreviatedHome(const std::string& path, const std::string& home) {
  if (home.empty() || path.compare(0, home.size(), home) != 0) return path;
  if (path.size() > home.size() && path[home.size()] != '/') return path;
  return "~" + path.substr(home.size());
}

namespace {

ManualStepCheck checkPlay(mcKind kind, const std::optional<AppSummary>& app, const std::optional<std::string>& playKey,
                          const Deps& deps) {
  if (!app) return ManualStepCheck::notYet("");
  if (!playKey)
    return ManualStepCheck::notYet(localized("Connect Google Play first (Settings → Keys & credentials) — without the "
                                             "service-account key Tidewell can't see Play."));
  StoreStateRefreshFlow::Outcome outcome;
  try {
    outcome = deps.refresh(*app, Platform::android);
  } catch (const std::exception& error) {
    return ManualStepCheck::notYet(error.what());
  }
  if (outcome.rateLimited)
    return ManualStepCheck::notYet(localized("Google Play was checked less than a minute ago — try again shortly."));
  if (kind == mcKind::playCreateApp) {
    if (StoreSetupFacts::playPresence(outcome.play, *app) == PlayAppPresence::present)
      return ManualStepCheck::done(localized("Google Play has the app — Tidewell can deploy it now."));
    if (outcome.error) return ManualStepCheck::notYet(localized("Google Play: ") + *outcome.error);
    return ManualStepCheck::notYet(localized("Google Play doesn't show a release for this app yet."));
  }
  const auto summary = PlaySidecarReader::summary(outcome.play);
  if (summary && summary->track == Track::production && summary->live)
    return ManualStepCheck::done(localized("The app is live in production."));
  const auto detail =
      PlaySidecarReader::trackAndDetail(summary ? summary->track : Track::none, TrackSource::play, summary);
  return ManualStepCheck::notYet(localized("Not live in production yet — Play shows: ") +
                                 detail.value_or(localized("no release")) + ".");
}

}  // namespace

ManualStepCheck check(mcKind kind, const std::optional<AppSummary>& app, const Deps& deps) {
  const auto config = deps.config ? deps.config() : std::nullopt;
  const auto playKey = config ? config->resolvedServiceAccountJson() : std::nullopt;
  const auto ascKey = config && deps.ascKeyPath ? deps.ascKeyPath(*config) : std::nullopt;
  switch (kind) {
    case mcKind::playDeveloperAccount:
    case mcKind::appleDeveloperAccount:
      return ManualStepCheck::notYet(localized("Tidewell can't see your developer account until a store key is "
                                               "connected — continue with the next step when you're done."));
    case mcKind::playApiAccess:
      if (auto waiting = deps.scanInbox(playKey)) return ManualStepCheck::keyWaiting(waiting->path, waiting->email);
      if (!playKey)
        return ManualStepCheck::notYet(localized("No service-account key yet. When the agent has downloaded one, "
                                                 "Tidewell offers it here."));
      return ManualStepCheck::done(localized("A Google Play service-account key is set up. If Play says permission "
                                             "denied, the Play Console invite may still be on its way — wait a few "
                                             "minutes."));
    case mcKind::playCreateApp:
    case mcKind::playRelease: return checkPlay(kind, app, playKey, deps);
    case mcKind::ascApiKey:
      return ascKey ? ManualStepCheck::done(localized("An App Store Connect API key is set up."))
                    : ManualStepCheck::notYet(localized("No App Store Connect key yet."));
    case mcKind::ascCreateApp: {
      if (!app || !app->iosBundleId) return ManualStepCheck::notYet("");
      if (!ascKey)
        return ManualStepCheck::notYet(localized("Connect App Store Connect first — without the API key Tidewell can't "
                                                 "see your apps there."));
      try {
        (void)deps.refresh(*app, Platform::ios);  // only brings the cache up to date
      } catch (const std::exception&) {
      }
      const auto cached = deps.ascCachedState(*app->iosBundleId);
      if (cached && cached->appId)
        return ManualStepCheck::done(localized("App Store Connect has the app (id ") + *cached->appId + ").");
      return ManualStepCheck::notYet(localized("App Store Connect has no app with the bundle ID ") + *app->iosBundleId +
                                     localized(" yet."));
    }
  }
  return ManualStepCheck::notYet("");
}

}  // namespace ManualStepChecks
}  // namespace tw
