#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/BlockingIO.hpp"
#include "TWDomain/DeployChecks/CocoapodsEnv.hpp"
#include "TWDomain/Firebase/FlutterfireRunner.hpp"
#include "TWExecution/ProcessRunner.hpp"
#include "Tidewell/Container/ContainerBoxes.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw {

class ToolLocator;

// The function objects of the Firebase set-up services (FirebaseService, FirebaseCreateRunner,
// FlutterfireRunner). oauthClientPath is ServiceWiring::oauthClientPath.
namespace FirebaseHooks {

using Environment = std::map<std::string, std::string>;

// checkPod, checkXcodeprojGem and checkFlutterfire: the probe (CocoapodsEnv's, taking the
// environment) runs on a thread of its own with the login-shell PATH in front of this process's.
// The probes report every problem in their result, so nothing here fails.
template <class Probe>
auto runToolCheck(ToolLocator& locator, const Probe& probe) {
  Environment environment = ServiceWiring::toolProbeEnvironment(locator);
  return BlockingIO::run([&] { return probe(environment); });
}

// The probes' tool lookup: the locator's own answer for the tools it knows, else the first
// executable of that name on the probe environment's PATH.
CocoapodsEnv::ToolLookup toolCheckLookup(ToolLocator& locator, const Environment& environment);

// Firebase provisioning's checkPod, checkXcodeprojGem and checkFlutterfire.
CocoapodsEnv::PodCheckResult checkPod(ToolLocator& locator);
CocoapodsEnv::XcodeprojCheckResult checkXcodeprojGem(ToolLocator& locator);
CocoapodsEnv::FlutterfireCheckResult checkFlutterfire(ToolLocator& locator);

// reauthCommand: the gcloud sign-in command, with the configured OAuth client file when one
// exists there.
std::string reauthCommand(const ConfigSnapshotBox& snapshot);

// FlutterfireRunner.buildEnvironment: the merged environment and the login-shell PATH (or none)
// to the FlutterFire children's environment.
using BuildEnvironment = std::function<Environment(const Environment& merged, const std::optional<std::string>& path)>;
// buildEnv: this process's variables plus the login shell's it lacks, handed on with the
// login-shell PATH.
Environment flutterfireEnvironment(ToolLocator& locator, const BuildEnvironment& buildEnvironment);

// The running child that `exec` hands the FlutterFire runner.
inline constexpr std::size_t maxCommunicatedBytes = 16u * 1024 * 1024;

struct ExecChild {
  struct Communicated {
    std::string output;  // standard output, a line feed after every line
    std::int32_t exitCode = 0;
    bool operator==(const Communicated&) const = default;
  };
  using LineHandler = std::function<void(const ProcessRunner::Line&)>;

  // Reads the output to its end, keeping standard output only (about maxCommunicatedBytes at
  // most), then waits for the exit code.
  std::function<Communicated()> communicate;
  // Hands every line to the handler as it arrives, then waits for the exit code.
  std::function<std::int32_t(const LineHandler&)> stream;
  std::function<void()> terminate;
};

// exec: starts argv[0] (a file path, not searched on PATH) with the rest as arguments, the given
// folder and environment, and no standard input. Throws TWError ioFailed for an empty argument
// list, ProcessRunner::LaunchError when the child cannot start.
ExecChild startChild(const std::vector<std::string>& argv, const std::optional<std::string>& workingFolder,
                     const Environment& environment);

// The FlutterFire runner's collaborators: the locator's search path, real children, the tool
// probes, the trimmed child environment and a cancellable sleep.
FlutterfireRunner::Deps flutterfireRunnerDeps(std::shared_ptr<ToolLocator> locator);

}  // namespace FirebaseHooks
}  // namespace tw
