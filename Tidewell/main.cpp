// The application entry. Until the window exists, Tidewell runs headless: the service container
// boots in order, agents reach it through the agent socket, and a stop signal shuts it down.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <libintl.h>

#include "Platform/PlatformInfo.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/CrashHandler.hpp"
#include "TWCore/CrashReportScanner.hpp"
#include "TWCore/TWLog.hpp"
#include "TWCore/TWPaths.hpp"
#include "Tidewell/Bindings/AgentSurfaceHost.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/MainQueue.hpp"
#include "Tidewell/Container/TerminationCenter.hpp"
#include "TWCore/BuildPaths.hpp"

namespace {

struct Options {
  bool skipImport = false;
  bool help = false;
  std::optional<std::string> unknown;
};

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--skip-import") {
      options.skipImport = true;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (!options.unknown) {
      options.unknown = argument;
    }
  }
  return options;
}

void printUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: tidewell [--skip-import]\n"
               "  --skip-import  on a first run, start with an empty configuration instead of\n"
               "                 waiting for an agent to answer the tovrik import offer\n");
}

// As many open files as the hard limit allows, up to 10240: watchers and agent connections add up.
void raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 10240);
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = wanted;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  // Every thread started from here on inherits the blocked stop signals; only the termination
  // center's thread takes them.
  tw::TerminationCenter::blockStopSignals();
  std::signal(SIGPIPE, SIG_IGN);
  std::setlocale(LC_ALL, "");
  bindtextdomain("tidewell", (std::string(tw::buildShareDir()) + "/locale").c_str());
  bind_textdomain_codeset("tidewell", "UTF-8");
  raiseOpenFileLimit();

  const Options options = parseOptions(argc, argv);
  if (options.help) {
    printUsage(stdout);
    return 0;
  }
  if (options.unknown) {
    std::fprintf(stderr, "tidewell: unknown argument '%s'\n", options.unknown->c_str());
    printUsage(stderr);
    return 2;
  }

  std::optional<tw::TWPaths> paths;
  try {
    paths = tw::TWPaths::defaultRoot();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  // The folders first, so the crash handler can write from the start; the boot reports a failure.
  try {
    paths->ensureDirectories();
    tw::CrashHandler::install(tw::CrashReportScanner::defaultDirectory(*paths), tw::Brand::appName);
  } catch (const std::exception&) {
  }

  auto queue = std::make_shared<tw::MainQueue>();
  auto termination = std::make_shared<tw::TerminationCenter>();
  tw::AppServices::Environment environment;
  environment.main = queue;
  environment.termination = termination;
  environment.executableDirectory = tw::platform::executableDirectory();
  environment.gatewayHost = tw::makeAgentSurfaceHost();
  environment.openEditor = [](const std::filesystem::path& folder, const std::string& preset,
                              const std::optional<std::string>& customAppName) {
    tw::OpenIn::editor(folder, preset, customAppName);
  };
  environment.revealFolder = [](const std::filesystem::path& folder) { tw::OpenIn::folder(folder); };
  auto services = tw::AppServices::make(*paths, environment);

  // The shutdown runs on the signal's thread (the termination hook); then the main queue ends.
  termination->listenForSignals([queue](int) { queue->stop(); });

  int status = 0;
  queue->post([&] {
    services->boot();
    const auto phase = services->phase();
    if (phase.kind == tw::AppServices::Phase::Kind::blocked) {
      std::fprintf(stderr, "Instance lock failed: %s is already running (pid %d)\n", tw::Brand::displayName.data(),
                   phase.pid);
      status = 1;
      queue->stop();
      return;
    }
    if (phase.kind == tw::AppServices::Phase::Kind::failed && !services->terminationHookInstalled()) {
      // The folders or the lock failed: nothing runs that an agent could reach.
      std::fprintf(stderr, "%s\n", phase.reason.c_str());
      status = 1;
      queue->stop();
      return;
    }
    if (phase.kind == tw::AppServices::Phase::Kind::failed) {
      // The gateway runs and tells agents why; the user's file stays as it is.
      std::fprintf(stderr, "%s\n", phase.reason.c_str());
    }
    if (services->bootPausedForImport()) {
      if (options.skipImport) {
        services->dismissImportOffer();
      } else {
        tw::TWLog::logger("app")->info("waiting for an agent to answer the tovrik import offer "
                                       "(or start with --skip-import)");
      }
    } else if (services->phase().kind == tw::AppServices::Phase::Kind::ready && services->configStore->isFirstRun()) {
      // Headless, nothing else would ever write the file the user is meant to edit.
      try {
        services->configStore->normalizeAndSave();
      } catch (const std::exception& error) {
        tw::TWLog::logger("app")->warn("could not write the default config.json: {}", error.what());
      }
    }
    tw::TWLog::logger("app")->info("{} is running headless (pid {}), data root {}", tw::Brand::displayName,
                                   ::getpid(), paths->root().string());
  });
  queue->run();
  return status;
}
