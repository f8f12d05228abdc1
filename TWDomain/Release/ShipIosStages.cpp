#include "TWDomain/Release/ShipIosStages.hpp"

#include "TWCore/BlockingIO.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

ShipIosStages::ShipIosStages(AppSummary app, std::filesystem::path projectRoot, Deps deps, AgentContext context,
                             std::string lane, std::function<void(const std::string&)> log, Limits limits)
    : app_(std::move(app)),
      projectRoot_(std::move(projectRoot)),
      deps_(std::move(deps)),
      context_(std::move(context)),
      lane_(std::move(lane)),
      log_(std::move(log)),
      limits_(limits),
      probe_(std::make_shared<ProbeBox>()) {}

IosShipAudit::Inputs ShipIosStages::gatherInputs(
    const AppSummary& app, const std::filesystem::path& projectRoot, const std::optional<TWConfig>& config,
    const TWPrefs& prefs, const std::function<std::optional<IosStoreState>(const std::string&)>& ascCachedState) {
  IosShipAudit::Inputs inputs;
  inputs.ascKeyAvailable = config && P8Keystore::resolveKeyPath(config->apple.ascApiKeyJsonGlob).has_value();
  std::optional<std::string> bundleId = app.iosBundleId;
  if (!bundleId)
    if (const std::optional<IosAppIdentity> identity = Appfile::parse(projectRoot)) bundleId = identity->appIdentifier;
  if (bundleId && ascCachedState) {
    if (const std::optional<IosStoreState> state = ascCachedState(*bundleId)) {
      // Probes only ever answer yes: an empty cache proves nothing.
      if (state->appId) inputs.ascAppExists = true;
      if (!state->testflightBuilds.empty()) inputs.testflightBuildExists = true;
    }
  }
  inputs.pagesRepoConfigured = config && config->githubPages.has_value();
  inputs.prefillTeamId = AppleIdentityDefaults::firstNonBlank(
      {config ? config->apple.defaultTeamId : std::nullopt, prefs.appleTeamId});
  inputs.prefillAppleId = AppleIdentityDefaults::firstNonBlank(
      {config ? config->apple.appleIdEmail : std::nullopt, prefs.appleIdEmail});
  return inputs;
}

IosShipAudit::Readiness ShipIosStages::audit() const {
  const std::optional<TWConfig> config = deps_.config ? deps_.config() : std::nullopt;
  const TWPrefs prefs = deps_.prefs ? deps_.prefs() : TWPrefs{};
  IosShipAudit::Inputs inputs = gatherInputs(app_, projectRoot_, config, prefs, deps_.ascCachedState);
  {
    std::lock_guard guard(probe_->lock);
    if (!probe_->ascAppExists && inputs.ascAppExists) probe_->ascAppExists = inputs.ascAppExists;
    if (!probe_->tfBuildExists && inputs.testflightBuildExists) probe_->tfBuildExists = inputs.testflightBuildExists;
  }
  {
    std::lock_guard guard(probe_->lock);
    inputs.ascAppExists = probe_->ascAppExists;
    inputs.testflightBuildExists = probe_->tfBuildExists;
  }
  return BlockingIO::run([&] {
    return IosShipAudit::audit(app_.id, projectRoot_, inputs, std::chrono::system_clock::now());
  });
}

void ShipIosStages::forgetMissingAscApp() const {
  std::lock_guard guard(probe_->lock);
  if (probe_->ascAppExists == false) probe_->ascAppExists.reset();
}

void ShipIosStages::execute(IosShipAudit::Stage stage, const IosShipAudit::Readiness& readiness,
                            std::stop_token stop) const {
  using IosShipAudit::Stage;
  switch (stage) {
    case Stage::scaffold: return runScaffold(stop);
    case Stage::signing: return runSigning();
    case Stage::ascApp: return runAscApp(stop);
    case Stage::metadata: return runMetadata(readiness.primaryIosLocale, stop);
    case Stage::assets: return runAssets(readiness.primaryIosLocale);
    case Stage::questionnaires: return runQuestionnaires(stop);
    case Stage::deploy: return runDeploy(stop);
    case Stage::wiring:
    case Stage::privacy: break;
  }
  throw AgentError::preconditionFailed(
      DomainText::fill(TW_L("%@ needs you — see the row", "Ship to iOS: a stage only the user can do"),
                       {IosShipAudit::label(stage)}),
      "needs_user");
}

}  // namespace tw
