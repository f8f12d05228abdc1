#include "Tidewell/Container/LoginProbeWiring.hpp"

#include <chrono>

#include "TWCore/ConfigStore.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWCore/TWLog.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw::LoginProbeWiring {
namespace fs = std::filesystem;

fs::path ledgerURL(const fs::path& dataRoot) { return dataRoot / "state" / "login-ledger.json"; }

fs::path homeFolder() { return fs::path(TWConfig::homeDirectory()); }

void bindGoogleCreds(Inputs& inputs, std::shared_ptr<GoogleCreds> credentials) {
  inputs.adcFile = [credentials] { return credentials->adcFileURL(); };
  inputs.userToken = [credentials] { return credentials->userToken(); };
  inputs.serviceAccountToken = [credentials](const std::string& key, const std::vector<std::string>& scopes) {
    credentials->token(key, scopes);
  };
}

std::optional<CertState> certState(const Inputs& inputs) {
  const Instant now = std::chrono::system_clock::now();
  try {
    if (!inputs.scanAndSaveCertificates) throw std::runtime_error("no certificate sweep");
    JSONValue items = inputs.scanAndSaveCertificates(now);
    CertState state{1, ISODate::string(now), std::move(items)};
    if (inputs.publishCertState) inputs.publishCertState(state);
    return state;
  } catch (const std::exception& error) {
    TWLog::logger("app-services")->info("certificate sweep not saved: {}", error.what());
  }
  try {
    return inputs.loadCertState ? inputs.loadCertState() : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<LoginProbeEngine> makeEngine(const Inputs& inputs) {
  TWConfig config;
  try {
    config = inputs.configStore->ensureLoaded();
  } catch (...) {
    return std::nullopt;  // nothing to probe with; the service says so
  }
  const std::optional<std::string> loginPATH = ServiceWiring::loginShellPATH(*inputs.toolLocator);
  const std::map<std::string, std::string> environment = AppServices::environmentPrependingPath(loginPATH);
  const fs::path home = inputs.home.empty() ? homeFolder() : inputs.home;

  LoginProbeEngine::Deps deps;
  deps.now = [] { return std::chrono::system_clock::now(); };
  deps.probeTimeout = 30.0;
  deps.preferredAccount = config.google.preferredAccount;
  deps.adcFile = [adcFile = inputs.adcFile] { return adcFile ? adcFile() : fs::path(); };
  deps.refreshADC = [userToken = inputs.userToken]() -> GoogleAccessToken {
    if (!userToken) throw std::runtime_error("Google credentials are not available");
    return userToken();
  };
  deps.adcReauthCommand = [client = config.google.userOauthClientJson, home] {
    return GoogleCreds::adcLoginCommand(client, home);
  };
  deps.oauthClientPath = config.google.userOauthClientJson;
  deps.ledgerURL = ledgerURL(inputs.dataRoot);
  deps.playSAGlob = config.serviceAccountJsonGlob.value_or("");
  deps.playSAPath = config.resolvedServiceAccountJson();
  deps.googleSAConfiguredPath = config.google.serviceAccountJson;
  deps.mintSA = [mint = inputs.serviceAccountToken](const std::string& key, const std::vector<std::string>& scopes) {
    if (!mint) throw std::runtime_error("Google credentials are not available");
    mint(key, scopes);
  };
  deps.ascKeyGlob = config.apple.ascApiKeyJsonGlob;
  deps.ascKeyPath = P8Keystore::resolveKeyPath(config.apple.ascApiKeyJsonGlob);
  deps.pingASC = [ping = inputs.pingASC](const AscKeyWrapper& key) -> LoginProbeEngine::ASCPing {
    if (!ping) throw std::runtime_error("App Store Connect is not available");
    return ping(key);
  };
  deps.certState = [inputs] { return certState(inputs); };
  deps.signingCertificates = [list = inputs.signingCertificates] {
    return list ? list() : std::vector<LoginProbeEngine::SigningCertificate>{};
  };
  deps.which = [locator = inputs.toolLocator, loginPATH](const std::string& name) {
    return ServiceWiring::loginWhich(*locator, loginPATH, name);
  };
  deps.run = [environment](const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& overlay) -> std::optional<LoginProbeEngine::CommandOutput> {
    auto output = ServiceWiring::runProbeCommand(argv, environment, overlay);
    if (!output) return std::nullopt;
    return LoginProbeEngine::CommandOutput{output->exitCode, output->output};
  };
  deps.firebaseConfigURL = home / ".config/configstore/firebase-tools.json";
  deps.codexAuthURL = home / ".codex/auth.json";
  if (config.githubPages) deps.githubPagesRepo = config.githubPages->repo;
  deps.flights = inputs.flights;
  return LoginProbeEngine(std::move(deps));
}

std::function<std::optional<LoginProbeEngine>()> makeEngineFunction(Inputs inputs) {
  return [inputs = std::move(inputs)] { return makeEngine(inputs); };
}

}  // namespace tw::LoginProbeWiring
