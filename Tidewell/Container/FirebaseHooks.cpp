#include "Tidewell/Container/FirebaseHooks.hpp"

#include <memory>

#include "TWCore/Localization.hpp"
#include "TWCore/TWError.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw::FirebaseHooks {

std::string reauthCommand(const ConfigSnapshotBox& snapshot) {
  return GoogleCreds::adcLoginCommand(ServiceWiring::oauthClientPath(snapshot));
}

Environment flutterfireEnvironment(ToolLocator& locator, const BuildEnvironment& buildEnvironment) {
  const std::optional<std::string> path = ServiceWiring::loginShellPATH(locator);
  return buildEnvironment(ServiceWiring::mergedLoginEnvironment(locator), path);
}

ExecChild startChild(const std::vector<std::string>& argv, const std::optional<std::string>& workingFolder,
                     const Environment& environment) {
  if (argv.empty())
    throw TWError::ioFailed(TW_L("no program to start", "A child process was asked for without an executable"));
  const std::vector<std::string> arguments(argv.begin() + 1, argv.end());
  auto handle = std::make_shared<ProcessRunner::Handle>(
      ProcessRunner::start(argv.front(), arguments, workingFolder, environment, false, false));

  ExecChild child;
  child.communicate = [handle] {
    ExecChild::Communicated result;
    while (auto line = handle->lines->receive()) {
      if (line->stream != JobEvent::Stream::stdOut) continue;
      result.output += line->text;
      result.output += '\n';
    }
    result.exitCode = handle->exitCode();
    return result;
  };
  child.stream = [handle](const ExecChild::LineHandler& onLine) {
    while (auto line = handle->lines->receive()) {
      if (onLine) onLine(*line);
    }
    return handle->exitCode();
  };
  child.terminate = [handle] { handle->terminate(); };
  return child;
}

}  // namespace tw::FirebaseHooks
