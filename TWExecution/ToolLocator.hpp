#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"

namespace tw {

// The outside tools the locator knows; each raw text is also the executable's name.
enum class Tool { flutter, dart, adb, fastlane, claude, codex, node, git, pod, xcrun, gcloud, brew };

inline constexpr std::array<Tool, 12> allTools = {Tool::flutter, Tool::dart, Tool::adb,   Tool::fastlane,
                                                  Tool::claude,  Tool::codex, Tool::node, Tool::git,
                                                  Tool::pod,     Tool::xcrun, Tool::gcloud, Tool::brew};
std::string toString(Tool tool);
std::optional<Tool> toolFromString(std::string_view text);

// Hints shown when a tool is missing.
struct ToolMissingCopy {
  ToolMissingCopy() = delete;
  static std::string flutter();
  static std::string claude();
  static std::string codex();
};

// Finds the outside tools through the user's login-shell PATH (captured once by running the shell
// with a small printf script), this process's PATH and well-known install folders, and hands the
// captured PATH and Android/Java variables to code that builds child environments. Every operation
// may be called from any thread; callers waiting for the same capture share one shell run.
class ToolLocator {
 public:
  struct LoginShellSnapshot {
    std::optional<std::string> path;
    std::map<std::string, std::string> environment;
    bool degraded = false;  // came from the non-interactive fallback
    bool operator==(const LoginShellSnapshot&) const = default;
  };

  using Capture = std::function<std::optional<LoginShellSnapshot>()>;

  struct Settings {
    std::map<Tool, std::string> overrides;  // fixed executables that win over every search
    std::optional<std::map<std::string, std::string>> environment;  // default: this process's
    std::optional<std::string> home;                                // default: the user's home
    Capture captureLoginShell;  // default: defaultLoginShellCapture(environment, 5.0) on its own thread
    double failedProbeRetryInterval = defaultFailedProbeRetryInterval;
    std::function<Instant()> now;                      // default: the system clock
    std::optional<std::vector<std::string>> homebrewDirs;  // default: defaultHomebrewDirs()
  };

  static constexpr double defaultFailedProbeRetryInterval = 120;
  static constexpr double recaptureAfter = 60;
  static constexpr double defaultCaptureBound = 5.0;
  static constexpr std::array<std::string_view, 3> capturedEnvironmentKeys = {"ANDROID_HOME", "ANDROID_SDK_ROOT",
                                                                              "JAVA_HOME"};
  static constexpr std::string_view envMarker = "__TW_ENV_BEGIN__";
  static constexpr std::string_view pathMarker = "__TW_PATH_BEGIN__";

  ToolLocator();
  explicit ToolLocator(Settings settings);
  ~ToolLocator();
  ToolLocator(const ToolLocator&) = delete;
  ToolLocator& operator=(const ToolLocator&) = delete;

  std::optional<std::string> locate(Tool tool);
  std::map<Tool, std::optional<std::string>> locateAll();
  std::optional<std::string> resolve(Tool tool);
  std::vector<std::string> loginShellDirs();
  std::optional<std::string> loginShellPATH();
  std::map<std::string, std::string> loginShellEnvironment();
  // Forgets the capture; one still running is not stored.
  void invalidate();
  std::vector<std::string> knownDirectories(Tool tool) const;

  static std::vector<std::string> knownDirectories(Tool tool, const std::optional<std::string>& home,
                                                   const std::map<std::string, std::string>& environment,
                                                   const std::optional<std::vector<std::string>>& homebrewDirs);
  static std::vector<std::string> flutterDirectories(const std::string& home);
  static std::vector<std::string> userGemBinDirectories(const std::string& home);
  // Homebrew's bin folders (Apple silicon, Intel), then Homebrew on Linux.
  static const std::vector<std::string>& defaultHomebrewDirs();

  // The account's login shell when it is an absolute, executable zsh, bash, sh, ksh or fish;
  // otherwise the first of /bin/zsh, /bin/bash, /bin/sh that exists.
  static std::string loginShellURL();
  static std::string chooseLoginShell(const std::optional<std::string>& accountShell);
  static const std::string& captureScript();
  // One capture: the interactive login shell first, then the non-interactive one (degraded).
  static std::optional<LoginShellSnapshot> defaultLoginShellCapture(
      const std::map<std::string, std::string>& environment, double bound,
      const std::optional<std::string>& shell = std::nullopt);
  static std::optional<LoginShellSnapshot> parseSnapshot(std::string_view output);
  // The absolute folders of a PATH text; empty and relative entries are dropped.
  static std::vector<std::string> splitPATH(const std::optional<std::string>& path);

 private:
  struct CachedPATH;
  struct CaptureTask;
  struct State;

  std::shared_ptr<CaptureTask> startCaptureLocked();

  std::shared_ptr<State> state_;
};

}  // namespace tw
