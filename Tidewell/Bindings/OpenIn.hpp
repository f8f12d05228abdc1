#pragma once
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tw {

// Why a project or page could not be opened; what() is the user-facing reason.
class OpenInError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Putting a project folder or a web page in front of the person: the file manager, a terminal,
// the configured editor or the default browser. Programs are found on PATH and started directly,
// never through a shell; nothing an agent passes chooses the program.
struct OpenIn {
  // The file manager on the folder (xdg-open), waited for at most 15 seconds.
  static void folder(const std::filesystem::path& folder);
  // A terminal emulator ($TERMINAL, else x-terminal-emulator) started in the folder.
  static void terminal(const std::filesystem::path& folder);
  // Xcode does not exist on this platform: always fails.
  static void xcode(const std::filesystem::path& folder);
  // The editor of the settings' preset (or the custom program for "custom") on the folder.
  static void editor(const std::filesystem::path& folder, const std::string& preset,
                     const std::optional<std::string>& customAppName);
  // The default browser on an http or https address; any other scheme is refused.
  static void webPage(const std::string& url);

  // Whether the text is an absolute http or https address with a host.
  static bool isWebAddress(std::string_view url);
  // Every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
  static std::string percentEncoded(std::string_view text);
  // The program a preset opens; none for an unknown preset or one without a program here.
  static std::optional<std::string> editorProgram(const std::string& preset,
                                                  const std::optional<std::string>& customAppName);
};

}  // namespace tw
