#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "TWCore/ISODate.hpp"
#include "TWCore/TWPaths.hpp"

namespace tw {

// Prepares a command the user is to run in a terminal: a self-describing bash script under
// "terminal-cmds" in the data root that shows a title and the exact command and waits for Enter
// before running it. Scripts older than an hour are removed by later calls.
class TerminalCommandCapture {
 public:
  // The command or title cannot be shown faithfully (control characters, invalid UTF-8).
  struct UnsafeText : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  // No terminal emulator could be started.
  struct OpenError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  static constexpr double maxScriptAge = 3600;
  static constexpr const char* scriptExtension = ".command";

  explicit TerminalCommandCapture(TWPaths paths) : paths_(std::move(paths)) {}

  std::filesystem::path commandsDirectory() const { return paths_.root() / "terminal-cmds"; }

  // Writes the script (mode 0700) and returns its path; opening it is the caller's business.
  // Throws UnsafeText, std::filesystem::filesystem_error or the error of the atomic write.
  std::filesystem::path runInTerminal(const std::string& command, const std::string& title,
                                      Instant now = std::chrono::system_clock::now()) const;
  // Removes ".command" scripts last modified more than an hour before `now`; ignores failures.
  void pruneScripts(Instant now) const;

  // The script text for a given script id (32 hexadecimal characters).
  static std::string scriptText(const std::string& command, const std::string& title, const std::string& scriptID);
  // Refuses text with control characters other than newline and tab, bidirectional controls,
  // or invalid UTF-8: such text could rewrite the preview a person approves.
  static void checkShowable(std::string_view text, const char* what);

  // Runs the script in the user's terminal emulator: $TERMINAL -e <script>, else
  // x-terminal-emulator -e <script>, found on `environment`'s PATH (default: this process's).
  // Returns without waiting for the terminal. Throws OpenError.
  static void openInTerminal(const std::filesystem::path& script,
                             const std::optional<std::map<std::string, std::string>>& environment = std::nullopt);

 private:
  TWPaths paths_;
};

}  // namespace tw
