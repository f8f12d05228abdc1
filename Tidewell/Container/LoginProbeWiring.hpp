#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Doctor/LoginProbeEngine.hpp"

namespace tw {

class ConfigStore;
class GoogleCreds;
class ToolLocator;

// How the container fills the sign-in probe engine's record: which files, settings, commands and
// services each member is bound to. The function objects that consult a service do so on every
// call; the configuration values, the login PATH and the command environment are taken once,
// when the engine is made.
namespace LoginProbeWiring {

struct Inputs {
  std::shared_ptr<ConfigStore> configStore;
  std::shared_ptr<ToolLocator> toolLocator;
  std::filesystem::path dataRoot;
  // The user's home folder; empty: $HOME, else the password database's.
  std::filesystem::path home;

  // Google credentials: where the user's default credentials live, a token of them, and a
  // service-account token for (key path, scopes). The tokens throw their failures.
  std::function<std::filesystem::path()> adcFile;
  std::function<GoogleAccessToken()> userToken;
  std::function<void(const std::string& keyPath, const std::vector<std::string>& scopes)> serviceAccountToken;
  // The App Store Connect key check, counted against the API quota.
  std::function<LoginProbeEngine::ASCPing(const AscKeyWrapper& key)> pingASC;
  // The code-signing identities with their expiry (blocking).
  std::function<std::vector<LoginProbeEngine::SigningCertificate>()> signingCertificates;

  // The certificate sweep: scan the signing assets at a time and save them into
  // cert-state.json (throws when either fails), read the last saved state, and hand a new
  // state to the window's certificate monitor.
  std::function<JSONValue(Instant now)> scanAndSaveCertificates;
  std::function<std::optional<CertState>()> loadCertState;
  std::function<void(const CertState&)> publishCertState;

  // Probes still running past their deadline, shared by every check of this launch.
  std::shared_ptr<ProbeFlights<std::vector<LoginItem>>> flights = std::make_shared<ProbeFlights<std::vector<LoginItem>>>();
};

// Binds the three Google members to the application's one credentials object.
void bindGoogleCreds(Inputs& inputs, std::shared_ptr<GoogleCreds> credentials);

// The engine for one probe run; none when config.json cannot be loaded.
std::optional<LoginProbeEngine> makeEngine(const Inputs& inputs);
// `makeEngine` as the login status service takes it.
std::function<std::optional<LoginProbeEngine>()> makeEngineFunction(Inputs inputs);

// The sweep of signing assets: a fresh state when it could be saved, else the last saved one.
std::optional<CertState> certState(const Inputs& inputs);

// "login-ledger.json" in the data root's "state" folder.
std::filesystem::path ledgerURL(const std::filesystem::path& dataRoot);
// The current user's home folder.
std::filesystem::path homeFolder();

}  // namespace LoginProbeWiring
}  // namespace tw
