#pragma once
#include <filesystem>
#include <string_view>

namespace tw {

// Writes a ".crash" text report when the process dies of a fatal signal (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS), then lets the signal take its default course. The
// report is named "<process>-yyyy-MM-dd-HHmmss-<pid>.crash" (UTC) and holds the process, its
// path and version, the time, an "Exception Type:" line and a backtrace; the crash scanner
// picks it up at the next start. Everything the handler needs is prepared at install time: the
// handler itself makes only async-signal-safe calls.
class CrashHandler {
 public:
  CrashHandler() = delete;

  // Creates `directory` (mode 0700) and installs the handler for the whole process. A second
  // call replaces the directory and name. Returns false when the directory cannot be used.
  static bool install(const std::filesystem::path& directory, std::string_view processName);
  // Puts back the handlers that were there before install.
  static void uninstall();
  static bool isInstalled();
};

}  // namespace tw
