#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Why a project or page could not be opened; what() is the user-facing reason.
class OpenInError : public std::runtime_error {
 public:
  enum class Kind { openExited, unknownEditorPreset, launchFailed, timedOut, customEditorNameMissing, emptyCommand, other };

  explicit OpenInError(const std::string& message, Kind kind = Kind::other, int status = 0)
      : std::runtime_error(message), kind(kind), status(status) {}

  // The opener's own message, else "`xdg-open` exited <status>".
  static OpenInError openExited(int status, const std::string& message);
  static OpenInError unknownEditorPreset(const std::string& preset);
  static OpenInError launchFailed();
  static OpenInError timedOut();
  static OpenInError customEditorNameMissing();
  static OpenInError emptyCommand();

  Kind kind;
  int status;
};

// Putting a project folder or a web page in front of the person: the file manager, a terminal,
// the configured editor or the default browser. Programs are found on PATH and started directly,
// never through a shell; nothing an agent passes chooses the program. The desktop opener is only
// ever handed a folder or an https address, never a file it would run.
struct OpenIn {
  static constexpr double openTimeoutSeconds = 15;

  // Runs the desktop opener (xdg-open) with exactly these arguments and a small environment,
  // waiting at most 15 seconds. Callers hand it a checked folder or https address.
  static void open(const std::vector<std::string>& arguments);
  // The file manager on the folder.
  static void folder(const std::filesystem::path& folder);
  // A terminal emulator ($TERMINAL, else x-terminal-emulator) started in the folder.
  static void terminal(const std::filesystem::path& folder);
  // The terminal emulator terminal() starts ($TERMINAL, else x-terminal-emulator on PATH); none
  // when there is none, so a caller can refuse before it changes anything.
  static std::optional<std::string> terminalEmulator();
  // The name terminal() looks for: $TERMINAL when set, else "x-terminal-emulator".
  static std::string terminalProgramName();
  // A terminal emulator running the command's lines one after another ("a && b"); returns once
  // it has started. A failure of the terminal afterwards reaches `onFailure` (on another thread).
  static void terminal(const std::string& command, std::function<void(const std::string&)> onFailure);
  // The project's iOS workspace: there is no Xcode on this platform.
  static void xcode(const std::filesystem::path& folder);
  // The editor of the settings' preset (empty: the first installed editor), or the custom
  // program for "custom", on a folder or a file; it runs in the folder (a file's own folder).
  static void editor(const std::filesystem::path& path, const std::string& preset,
                     const std::optional<std::string>& customAppName);
  // The default browser on an https address; any other scheme is refused.
  static void webPage(const std::string& url);

  // Whether the text is an absolute https address with a host.
  static bool isWebAddress(std::string_view url);
  // Every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
  static std::string percentEncoded(std::string_view text);
  // The program a preset opens; none for an unknown preset or one without a program here.
  static std::optional<std::string> editorProgram(const std::string& preset,
                                                  const std::optional<std::string>& customAppName);
  // The first editor of cursor, vscode, zed, sublime, xcode whose program is on PATH, else "cursor".
  static std::string defaultEditorPreset();
  // The opener's message: standard error when it holds anything, else standard output; trimmed.
  static std::string openerMessage(const std::string& standardError, const std::string& standardOutput);
  // The command's non-empty lines, each trimmed of spaces and tabs, joined with " && ".
  static std::string terminalCommandLine(const std::string& command);
};

}  // namespace tw
