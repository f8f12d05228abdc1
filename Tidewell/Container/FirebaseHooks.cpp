#include "Tidewell/Container/FirebaseHooks.hpp"

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "TWCore/Localization.hpp"
#include "TWCore/TWError.hpp"
#include "TWDomain/DeployChecks/FastlaneEnvironment.hpp"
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

CocoapodsEnv::ToolLookup toolCheckLookup(ToolLocator& locator, const Environment& environment) {
  const auto path = environment.find("PATH");
  const std::optional<std::string> searchPath =
      path == environment.end() ? std::nullopt : std::optional<std::string>(path->second);
  return [&locator, searchPath](const std::string& name) -> std::optional<std::string> {
    if (const std::optional<Tool> tool = toolFromString(name)) {
      if (auto found = locator.locate(*tool)) return found;
    }
    return FastlaneEnvironment::locateExecutable(name, searchPath);
  };
}

CocoapodsEnv::PodCheckResult checkPod(ToolLocator& locator) {
  return runToolCheck(locator, [&](const Environment& environment) {
    return CocoapodsEnv::probePod(toolCheckLookup(locator, environment), CocoapodsEnv::runProbe, environment);
  });
}

CocoapodsEnv::XcodeprojCheckResult checkXcodeprojGem(ToolLocator& locator) {
  return runToolCheck(locator, [&](const Environment& environment) {
    return CocoapodsEnv::probeXcodeproj(toolCheckLookup(locator, environment), CocoapodsEnv::runProbe, environment);
  });
}

CocoapodsEnv::FlutterfireCheckResult checkFlutterfire(ToolLocator& locator) {
  return runToolCheck(locator, [&](const Environment& environment) {
    return CocoapodsEnv::probeFlutterfire(toolCheckLookup(locator, environment), CocoapodsEnv::runProbe,
                                          CocoapodsEnv::flutterfireSnapshot, environment);
  });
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
      // Past the cap the lines are still drained, so the child never blocks on a full pipe.
      if (line->stream != JobEvent::Stream::stdOut || result.output.size() > maxCommunicatedBytes) continue;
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

FlutterfireRunner::Deps flutterfireRunnerDeps(std::shared_ptr<ToolLocator> locator) {
  FlutterfireRunner::Deps deps;
  deps.which = [locator](const std::string& tool) { return ServiceWiring::which(*locator, tool); };
  deps.exec = [](const std::vector<std::string>& argv, const std::optional<std::string>& workingFolder,
                 const Environment& environment) {
    const ExecChild started = startChild(argv, workingFolder, environment);
    FlutterfireRunner::ExecChild child;
    child.communicate = [started] {
      const ExecChild::Communicated result = started.communicate();
      return FlutterfireRunner::ExecChild::Communicated{result.output, result.exitCode};
    };
    child.stream = [started](const FlutterfireRunner::ExecChild::LineHandler& onLine) {
      return started.stream([&](const ProcessRunner::Line& line) { onLine(line.stream, line.text); });
    };
    child.terminate = started.terminate;
    return child;
  };
  deps.checkFlutterfire = [locator] { return checkFlutterfire(*locator); };
  deps.checkXcodeprojGem = [locator] { return checkXcodeprojGem(*locator); };
  deps.checkPod = [locator] { return checkPod(*locator); };
  deps.buildEnv = [locator] { return flutterfireEnvironment(*locator, FlutterfireRunner::buildEnvironment); };
  deps.sleep = [](double seconds, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
  };
  deps.homeFolder = [] {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/");
  };
  return deps;
}

}  // namespace tw::FirebaseHooks
