// The application entry. Until the service container and the window exist, the application owns
// its data root, keeps its error journal and configuration, and waits for a stop signal.
#include <pthread.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <libintl.h>

#include "TWCore/CrashHandler.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWCore/CrashReportScanner.hpp"
#include "TWCore/ErrorJournal.hpp"
#include "TWCore/EventBus.hpp"
#include "TWCore/SingleInstanceGuard.hpp"
#include "TWCore/TWError.hpp"
#include "TWCore/TWLog.hpp"
#include "TWCore/TWPaths.hpp"

namespace {

using tw::ErrorJournal;

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// Journals the crash reports written since the last launch; runs beside the boot.
void scanCrashReports(const tw::TWPaths& paths, std::shared_ptr<ErrorJournal> journal) {
  std::thread([paths, journal] {
    try {
      auto reports = tw::CrashReportScanner::scan(tw::CrashReportScanner::defaultDirectory(paths),
                                                  tw::CrashReportScanner::defaultStateFile(paths),
                                                  std::chrono::system_clock::now(),
                                                  tw::CrashReportScanner::defaultLimit,
                                                  tw::CrashReportScanner::defaultLookback);
      tw::CrashReportScanner::record(reports, *journal);
    } catch (const std::exception& error) {
      tw::TWLog::logger("crash-scan")->warn("crash report scan failed: {}", error.what());
    }
  }).detach();
}

void loadConfiguration(tw::ConfigStore& store) {
  try {
    store.ensureLoaded();
    if (store.isFirstRun()) store.normalizeAndSave();
  } catch (const std::exception& error) {
    // The user's file stays untouched; the window will offer to fix or replace it.
    ErrorJournal::report(ErrorJournal::Level::error, "config", std::nullopt, error.what());
    std::fprintf(stderr, "config.json could not be loaded: %s\n", error.what());
  }
}

}  // namespace

int main() {
  // Every thread started from here on inherits the blocked stop signals; only sigwait sees them.
  const sigset_t signals = stopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::setlocale(LC_ALL, "");
  bindtextdomain("tidewell", TW_SHARE_DIR "/locale");
  bind_textdomain_codeset("tidewell", "UTF-8");

  std::optional<tw::TWPaths> paths;
  try {
    paths = tw::TWPaths::defaultRoot();
    paths->ensureDirectories();
  } catch (const std::filesystem::filesystem_error& error) {
    return fail("Could not create the state directory: " + error.code().message());
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  tw::CrashHandler::install(tw::CrashReportScanner::defaultDirectory(*paths), tw::Brand::appName);

  const int pid = static_cast<int>(::getpid());
  const tw::SingleInstanceGuard guard{paths->instanceLockFile()};
  try {
    guard.acquire(pid);
  } catch (const std::exception& error) {
    return fail(std::string("Instance lock failed: ") + error.what());
  }

  auto journal = std::make_shared<ErrorJournal>(paths->logsDirectory(), ErrorJournal::Policy::defaults(),
                                                ErrorJournal::makeLaunchID(), std::string(TW_VERSION));
  ErrorJournal::setShared(journal);
  scanCrashReports(*paths, journal);

  auto bus = std::make_shared<tw::EventBus>();
  tw::ConfigStore configStore(*paths, bus);
  loadConfiguration(configStore);

  tw::TWLog::logger("app")->info("{} is running (pid {}), data root {}", tw::Brand::displayName, pid,
                                 paths->root().string());
  int received = 0;
  sigwait(&signals, &received);
  tw::TWLog::logger("app")->info("stopping on signal {}", received);

  journal->flush();
  guard.release(pid);
  return 0;
}
