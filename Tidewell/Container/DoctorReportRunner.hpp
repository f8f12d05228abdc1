#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/TWConfig.hpp"
#include "TWCore/TWPaths.hpp"
#include "TWDomain/Doctor/DoctorProbeEngine.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"

namespace tw {

class AdmobClient;
class ConfigStore;
class GoogleCreds;
class PortfolioScanner;
class ToolLocator;

// The doctor service's `runReport`: loads the configuration, binds every member of the doctor
// engine's record to it, the data root, the environment and the container's services, and runs
// the probes. The environment and the login PATH are fixed for one run.
namespace DoctorReportRunner {

using AgentSurfaceInputs = AppServices::AgentSurfaceInputs;

struct Inputs {
  std::shared_ptr<ConfigStore> configStore;
  TWPaths paths{std::filesystem::path()};
  std::shared_ptr<ToolLocator> toolLocator;
  std::shared_ptr<PortfolioScanner> scanner;
  std::shared_ptr<GatewayBox> gatewayBox;
  std::shared_ptr<ConfigSnapshotBox> configSnapshot;
  // The folder holding TWSkills; none: the application's default resources folder.
  std::optional<std::filesystem::path> resourcesFolder;
  // The user's home folder; empty: $HOME, else the password database's.
  std::filesystem::path home;
  // Probe bodies past their deadline, shared by every run of this launch.
  std::shared_ptr<ProbeFlights<DoctorProbe>> flights = std::make_shared<ProbeFlights<DoctorProbe>>();

  // Google credentials and the AdMob client: where the user's default credentials live, tokens
  // for a key path (thrown failures reach the probes), the user's token, and the scopes
  // Google's token information reports for a token.
  std::function<std::filesystem::path()> adcFile;
  std::function<void(const std::string& keyPath)> analyticsToken;
  std::function<void(const std::string& keyPath)> cloudPlatformToken;
  std::function<void(const std::string& keyPath)> playToken;
  std::function<std::string()> userToken;
  std::function<std::string(const std::string& token)> tokenScope;

  // The container's `makeAgentSurfaceInputs`; none: the same inputs built here.
  std::function<AgentSurfaceInputs(const std::string& socketPath, bool listening,
                                   const std::optional<std::string>& gatewayError)>
      makeAgentSurfaceInputs;
  // The agent-surface doctor over its inputs and a socket check; none: agentSurfaceSection.
  std::function<std::optional<DoctorSection>(const AgentSurfaceInputs& inputs,
                                             const std::function<bool(const std::string& socketPath)>& ping)>
      agentSurfaceDoctor;
};

// Binds the Google members to the application's one credentials object and AdMob client.
void bindGoogle(Inputs& inputs, std::shared_ptr<GoogleCreds> credentials, std::shared_ptr<AdmobClient> admob);

// One report; never throws. An unreadable config.json gives the settings-file report without
// touching any other dependency.
DoctorReport runReport(const Inputs& inputs);
std::function<DoctorReport()> runReportFunction(Inputs inputs);

// The engine's record for a loaded configuration and the run's environment.
DoctorProbeEngine::Deps makeDeps(const Inputs& inputs, const TWConfig& config,
                                 const std::map<std::string, std::string>& environment);
// This process's environment with PATH replaced (not prepended) by the login PATH when there is one.
std::map<std::string, std::string> runEnvironment(const std::optional<std::string>& loginPATH);
// The agent section's socket: the configured one when set and not empty, else <root>/run/agent.sock.
std::string agentSocketPath(const TWConfig& config, const TWPaths& paths);
// The inputs as the container builds them: the helper link under the home folder, the
// installation folder, the build number ("0" without one), enabled.
AgentSurfaceInputs agentSurfaceInputs(const std::filesystem::path& home, const std::optional<std::string>& buildNumber,
                                      const std::string& socketPath, bool listening,
                                      const std::optional<std::string>& gatewayError);
// The agent-access checks: access switched on, the socket answering, the `tw` helper link.
DoctorSection agentSurfaceSection(const AgentSurfaceInputs& inputs,
                                  const std::function<bool(const std::string& socketPath)>& ping);

}  // namespace DoctorReportRunner
}  // namespace tw
