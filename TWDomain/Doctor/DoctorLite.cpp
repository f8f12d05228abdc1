#include "TWDomain/Doctor/DoctorLite.hpp"

#include <future>
#include <sstream>

#include "TWCore/SecretsRedactor.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/DeployChecks/DeployChecksSupport.hpp"
#include "TWExecution/BoundedProcess.hpp"

namespace tw {

namespace {

// A version line is short; a tool that floods its output is cut off here.
constexpr std::size_t kVersionOutputCap = 1 << 20;

std::optional<std::string> firstLine(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::string trimmed = trimmingWhitespace(line);
    if (!trimmed.empty()) return trimmed;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> DoctorLite::versionText(const std::string& executable, double timeLimit) {
  BoundedProcess::Result result;
  try {
    result = BoundedProcess::run({executable, "--version"}, std::nullopt, DeployChecksSupport::processEnvironment(),
                                 timeLimit, 2.0, 1.0, kVersionOutputCap);
  } catch (const std::exception&) {
    return std::nullopt;  // could not be launched: still found, without a version
  }
  if (result.timedOut) return std::nullopt;
  const std::string& text =
      trimmingWhitespaceAndNewlines(result.stdoutData).empty() ? result.stderrData : result.stdoutData;
  std::optional<std::string> line = firstLine(text);
  if (!line) return std::nullopt;
  return SecretsRedactor::redact(*line);
}

DoctorLiteReport DoctorLite::run(ToolLocator& locator, double timeLimit) {
  std::vector<std::future<ToolCheck>> running;
  for (Tool tool : allTools) {
    running.push_back(std::async(std::launch::async, [&locator, tool, timeLimit] {
      ToolCheck check{tool, false, std::nullopt, std::nullopt};
      if (std::optional<std::string> path = locator.locate(tool)) {
        check.found = true;
        check.path = *path;
        check.version = versionText(*path, timeLimit);
      }
      return check;
    }));
  }
  DoctorLiteReport report;
  for (auto& check : running) report.checks.push_back(check.get());
  return report;
}

}  // namespace tw
