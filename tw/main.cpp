#include <csignal>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "TWCore/CrashHandler.hpp"
#include "TWCore/CrashReportScanner.hpp"
#include "TWCore/TWPaths.hpp"
#include "tw/CommandLine.hpp"
#include "tw/HelperCatalog.hpp"
#include "tw/HelperContext.hpp"

namespace {

// Crash reports go where the application's scanner finds them. The helper never lays out the
// data root itself (the application does, privately), so without one it runs unguarded.
void installCrashHandler() {
  try {
    const auto paths = tw::TWPaths::defaultRoot();
    if (std::filesystem::is_directory(paths.root())) {
      tw::CrashHandler::install(tw::CrashReportScanner::defaultDirectory(paths), "tw");
    }
  } catch (const std::exception&) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on either side is reported by the write that meets it.
  std::signal(SIGPIPE, SIG_IGN);
  installCrashHandler();
  tw::installBuiltInCatalog();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return tw::runCommandLine(arguments, tw::HelperContext::fromProcess());
}
