// The application entry. With a display Tidewell opens its window over the service container;
// without one, or with --headless, it runs headless: the container boots in order, agents reach
// it through the agent socket, and a stop signal shuts it down.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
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
#include "Platform/FileManager.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/MainQueue.hpp"
#include "Tidewell/Container/TerminationCenter.hpp"
#include "Tidewell/Window/Shell/WindowEntry.hpp"
#include "TWCore/BuildPaths.hpp"
#include "agent-protocol/SocketRefusal.hpp"

namespace {

struct Options {
  bool skipImport = false;
  bool headless = false;
  bool help = false;
  std::optional<std::string> unknown;
};

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--skip-import") {
      options.skipImport = true;
    } else if (argument == "--headless") {
      options.headless = true;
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
               "usage: tidewell [--headless] [--skip-import]\n"
               "  --headless     run without the window, even when a display is there\n"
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

// Says why agents cannot reach this instance, on standard error and where the `tw` that launched
// it looks (its standard error goes nowhere).
void recordSocketRefusal(const tw::TWPaths& paths, const std::string& socketPath, const std::string& reason) {
  const std::string text = std::string(tw::Brand::displayName) + " cannot listen for agents: " + reason;
  std::fprintf(stderr, "%s\n", text.c_str());
  tw::TWLog::logger("app")->error("{}", text);
  try {
    tw::SocketRefusal{socketPath, text, ::getpid()}.write(paths.root());
  } catch (const std::exception& error) {
    tw::TWLog::logger("app")->warn("could not record why the agent socket is closed: {}", error.what());
  }
}

// Headless, the agent socket is the only way in: without it nothing can reach this instance, so
// it records why and ends. A record left by an earlier run goes once the socket serves.
bool agentSocketServes(tw::AppServices& services, const tw::TWPaths& paths) {
  if (services.agentGateway()) {
    tw::SocketRefusal::clear(paths.root());
    return true;
  }
  const std::string socketPath = services.agentSocketPath().value_or(paths.agentSocket().string());
  std::string reason = services.agentGatewayError().value_or("the agent gateway did not start");
  // Said the way the run folder is wrong (a link, another owner) rather than how the bind failed.
  if (std::filesystem::path(socketPath).parent_path() == paths.runDirectory()) {
    if (auto problem = paths.runDirectoryProblem()) reason = *problem;
  }
  recordSocketRefusal(paths, socketPath, reason);
  return false;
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
  environment.openEditor = [](const std::filesystem::path& path, const std::string& preset,
                              const std::optional<std::string>& customAppName) {
    tw::OpenIn::editor(path, preset, customAppName);
  };
  environment.revealFolder = [](const std::filesystem::path& folder) { tw::OpenIn::folder(folder); };
  environment.openTerminal = [](const std::filesystem::path& folder) { tw::OpenIn::terminal(folder); };
  environment.openXcode = [](const std::filesystem::path& workspace) { tw::OpenIn::xcode(workspace); };
  // The file manager shows the file selected; without one on the bus, its folder opens instead.
  environment.selectInFileManager = [](const std::filesystem::path& file) {
    if (!tw::FileManager::showItem(file)) tw::OpenIn::folder(file.parent_path());
  };
  if (!options.headless && tw::windowDisplayAvailable()) {
    tw::runWindowApplication(argc, argv, *paths, environment);
  }
  auto services = tw::AppServices::make(*paths, environment);

  // The shutdown runs on the signal's thread (the termination hook); then the main queue ends.
  termination->listenForSignals([queue](int) { queue->stop(); });

  int status = 0;
  queue->post([&] {
    // Headless, releases are learnt of when an agent asks (system_update check), not in the background.
    services->startUpdater(false);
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
      recordSocketRefusal(*paths, paths->agentSocket().string(), phase.reason);
      status = 1;
      queue->stop();
      return;
    }
    if (!agentSocketServes(*services, *paths)) {
      status = 1;
      termination->postWillTerminate();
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
  // Detached workers (agent requests, jobs, child watches) may still be running: the shutdown hook
  // has already stopped what matters, so the process ends here without static destructors that
  // those threads could still be using.
  tw::TWLog::sinks()->flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
