#include "Tidewell/Container/FlutterCreateHook.hpp"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "TWCore/CurrentEnvironment.hpp"
#include "TWExecution/FlutterRunner.hpp"
#include "TWExecution/ProcessRunner.hpp"
#include "TWExecution/ToolLocator.hpp"

namespace tw {

PortfolioCreate::RunResult FlutterCreateHook::run(ToolLocator& locator, const std::string& org,
                                                  const std::string& projectName, const std::filesystem::path& folder,
                                                  std::chrono::duration<double> timeLimit) {
  const auto flutter = locator.locate(Tool::flutter);
  if (!flutter) throw PortfolioCreate::CreateError(500, ToolMissingCopy::flutter());
  const char* home = std::getenv("HOME");
  const auto environment = FlutterRunner::runEnvironment(*flutter, currentEnvironment(), home != nullptr ? home : "",
                                                         locator.loginShellPATH(), locator.loginShellEnvironment());
  // Standard input is the null device: a question from the tool reads end-of-file, not a hang.
  const ProcessRunner::Handle handle = ProcessRunner::start(
      *flutter, {"create", "--org", org, "--project-name", projectName, folder.string()}, std::nullopt, environment,
      false, false);

  std::vector<std::string> stderrLines;
  std::jthread stderrReader([&stderrLines, lines = handle.lines](std::stop_token stop) {
    while (auto line = lines->receive(stop)) {
      if (line->stream == JobEvent::Stream::stdErr) stderrLines.push_back(line->text);
    }
  });

  std::mutex mutex;
  std::condition_variable exited;
  std::optional<std::int32_t> exitCode;
  std::thread exitWaiter([&] {
    const std::int32_t code = handle.exitCode();
    std::lock_guard lock(mutex);
    exitCode = code;
    exited.notify_all();
  });
  bool timedOut = false;
  {
    std::unique_lock lock(mutex);
    timedOut = !exited.wait_for(lock, timeLimit, [&] { return exitCode.has_value(); });
  }
  if (timedOut) handle.terminate();
  // The run ends only once flutter has exited.
  exitWaiter.join();
  if (timedOut) {
    stderrReader.request_stop();
    stderrReader.join();
    return PortfolioCreate::RunResult{-1, "", true};
  }
  stderrReader.join();
  std::string stderrText;
  for (std::size_t index = 0; index < stderrLines.size(); ++index) {
    if (index > 0) stderrText += "\n";
    stderrText += stderrLines[index];
  }
  return PortfolioCreate::RunResult{*exitCode, stderrText, false};
}

}  // namespace tw
