#include "Tidewell/Bindings/OpenIn.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <thread>

#include "TWCore/Localization.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "TWExecution/ChildSpawn.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWhitespace = " \t\n\r\v\f";

std::string trimmedOf(std::string_view text, std::string_view characters) {
  const auto first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(characters) - first + 1));
}

std::optional<std::string> programOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  return AppServices::executablePath(program, path ? std::optional<std::string>(path) : std::nullopt);
}

std::string located(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    if (fs::path(program).is_absolute()) return program;
    throw OpenInError(TW_L("not a program name: ", "Open-in error") + program);
  }
  auto found = programOnPath(program);
  if (!found) throw OpenInError(program + TW_L(" is not installed", "Open-in error; follows a program name"));
  return *found;
}

// Starts a program that keeps running (an editor, a terminal) and reaps it when it ends.
void launchDetached(const std::vector<std::string>& argv, const std::optional<std::string>& cwd) {
  ChildSpawnRequest request;
  request.argv = argv;
  request.cwd = cwd;
  request.discardOutput = true;
  request.outlivesApplication = true;  // the person's editor or terminal stays open after a quit
  SpawnedChild child;
  try {
    child = spawnChild(request);
  } catch (const std::exception& error) {
    throw OpenInError(error.what());
  }
  std::thread([pid = child.pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// The opener sees only what it needs: the five variables of a session, plus what a Linux desktop
// opener needs to reach the display and the session bus.
std::map<std::string, std::string> openerEnvironment() {
  std::map<std::string, std::string> environment;
  for (const char* name : {"HOME", "LANG", "LC_ALL", "TMPDIR", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                           "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
    if (const char* value = std::getenv(name)) environment[name] = value;
  }
  const auto withPath = AppServices::environmentPrependingPath(std::nullopt);
  if (auto path = withPath.find("PATH"); path != withPath.end()) environment["PATH"] = path->second;
  return environment;
}

// The desktop opener runs or opens whatever a file asks for (a .desktop file starts a program):
// only folders are handed to it.
void requireFolder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw OpenInError(TW_L("Not a folder: ", "Open-in error; a path follows") + folder.string());
  }
}

// Reads both pipes to their end, keeping standard error and dropping standard output.
std::string drainedStandardError(int errors, int output) {
  std::string text;
  pollfd fds[2] = {{errors, POLLIN, 0}, {output, POLLIN, 0}};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (auto& entry : fds) {
      if (entry.fd < 0 || entry.revents == 0) continue;
      const ssize_t got = ::read(entry.fd, buffer, sizeof buffer);
      if (got > 0) {
        if (entry.fd == errors) text.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        entry.fd = -1;
        --open;
      }
    }
  }
  return text;
}

std::string terminalProgram() { return located(OpenIn::terminalProgramName()); }

}  // namespace

std::string OpenIn::terminalProgramName() {
  const char* preferred = std::getenv("TERMINAL");
  return preferred && *preferred ? preferred : "x-terminal-emulator";
}

OpenInError OpenInError::openExited(int status, const std::string& message) {
  return OpenInError(message.empty() ? TW_L("`xdg-open` exited ", "Open-in error") + std::to_string(status) : message,
                     Kind::openExited, status);
}

OpenInError OpenInError::unknownEditorPreset(const std::string& preset) {
  return OpenInError(TW_L("Unknown editor preset: '", "Open-in error") + preset + "'", Kind::unknownEditorPreset);
}

OpenInError OpenInError::launchFailed() {
  return OpenInError(TW_L("could not launch xdg-open", "Open-in error"), Kind::launchFailed);
}

OpenInError OpenInError::timedOut() {
  return OpenInError(TW_L("`xdg-open` did not finish within 15s", "Open-in error"), Kind::timedOut);
}

OpenInError OpenInError::customEditorNameMissing() {
  return OpenInError(TW_L("Custom editor selected but no app name set.", "Open-in error"),
                     Kind::customEditorNameMissing);
}

OpenInError OpenInError::emptyCommand() { return OpenInError(TW_L("empty command", "Open-in error"), Kind::emptyCommand); }

std::string OpenIn::openerMessage(const std::string& standardError, const std::string& standardOutput) {
  return trimmedOf(standardError.empty() ? standardOutput : standardError, kWhitespace);
}

void OpenIn::open(const std::vector<std::string>& arguments) {
  const auto opener = programOnPath("xdg-open");
  if (!opener) throw OpenInError::launchFailed();
  std::vector<std::string> argv{*opener};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  BoundedProcess::Result result;
  try {
    result = BoundedProcess::run(argv, std::nullopt, openerEnvironment(), openTimeoutSeconds);
  } catch (const BoundedProcess::SpawnError&) {
    throw OpenInError::launchFailed();
  }
  if (result.timedOut) throw OpenInError::timedOut();
  if (result.exitCode != 0) throw OpenInError::openExited(result.exitCode, openerMessage(result.stderrData, result.stdoutData));
}

void OpenIn::folder(const fs::path& folder) {
  requireFolder(folder);
  open({fs::absolute(folder).string()});
}

void OpenIn::terminal(const fs::path& folder) {
  requireFolder(folder);
  launchDetached({terminalProgram()}, folder.string());
}

std::string OpenIn::terminalCommandLine(const std::string& command) {
  const std::string trimmed = trimmedOf(command, kWhitespace);
  if (trimmed.empty()) throw OpenInError::emptyCommand();
  std::string joined;
  std::size_t start = 0;
  while (start <= trimmed.size()) {
    const std::size_t end = trimmed.find_first_of("\n\r\v\f", start);
    const std::string line = trimmedOf(std::string_view(trimmed).substr(start, end - start), " \t");
    if (!line.empty()) joined += (joined.empty() ? "" : " && ") + line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return joined;
}

std::optional<std::string> OpenIn::terminalEmulator() {
  try {
    return terminalProgram();
  } catch (const OpenInError&) {
    return std::nullopt;
  }
}

void OpenIn::terminal(const std::string& command, std::function<void(const std::string&)> onFailure) {
  const std::string line = terminalCommandLine(command);
  ChildSpawnRequest request;
  request.argv = {terminalProgram(), "-e", "/bin/sh", "-c", line};
  request.outlivesApplication = true;  // the person watches the command to its end
  SpawnedChild child;
  try {
    child = spawnChild(request);
  } catch (const ChildSpawnError& error) {
    throw OpenInError(error.what());
  }
  auto pipes = std::make_shared<std::pair<UniqueFd, UniqueFd>>(std::move(child.stderrRead), std::move(child.stdoutRead));
  std::thread([pid = child.pid, pipes, onFailure = std::move(onFailure)] {
    const std::string errors = drainedStandardError(pipes->first.get(), pipes->second.get());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = exitCodeFromWaitStatus(status);
    if (code == 0 || !onFailure) return;
    const std::string message = trimmedOf(errors, kWhitespace);
    onFailure(message.empty() ? TW_L("the terminal exited ", "Open-in error") + std::to_string(code) : message);
  }).detach();
}

void OpenIn::xcode(const fs::path& folder) {
  const fs::path workspace = folder / "ios" / "Runner.xcworkspace";
  std::error_code error;
  if (!fs::exists(workspace, error)) {
    throw OpenInError(TW_L("no iOS workspace at ", "Open-in error; a path follows") + workspace.string());
  }
  throw OpenInError(TW_L("Xcode is not available on Linux", "Open-in error"));
}

std::optional<std::string> OpenIn::editorProgram(const std::string& preset,
                                                 const std::optional<std::string>& customAppName) {
  static const std::map<std::string, std::string, std::less<>> programs{
      {"cursor", "cursor"}, {"vscode", "code"}, {"zed", "zed"}, {"sublime", "subl"}, {"xcode", "xcode"}, {"cmux", "cmux"},
  };
  if (preset == "custom") {
    if (customAppName && !customAppName->empty()) return *customAppName;
    return std::nullopt;
  }
  auto found = programs.find(preset);
  if (found == programs.end()) return std::nullopt;
  return found->second;
}

std::string OpenIn::defaultEditorPreset() {
  for (const char* preset : {"cursor", "vscode", "zed", "sublime", "xcode"}) {
    if (programOnPath(*editorProgram(preset, std::nullopt))) return preset;
  }
  return "cursor";
}

void OpenIn::editor(const fs::path& given, const std::string& preset,
                    const std::optional<std::string>& customAppName) {
  const std::string key = preset.empty() ? defaultEditorPreset() : preset;
  // A file opens in the editor with its folder as the working directory.
  std::error_code error;
  const fs::path path = given.is_absolute() ? given : fs::absolute(given, error);
  const bool isFolder = fs::is_directory(path, error);
  if (!isFolder && !fs::exists(path, error)) {
    throw OpenInError(TW_L("No such file or folder: ", "Open-in error; a path follows") + path.string());
  }
  const fs::path folder = isFolder ? path : path.parent_path();
  if (key == "terminal") return terminal(folder);
  if (key == "iterm") throw OpenInError(TW_L("iTerm is not available on Linux", "Open-in error"));
  if (key == "custom" && (!customAppName || customAppName->empty())) throw OpenInError::customEditorNameMissing();
  const std::optional<std::string> program = editorProgram(key, customAppName);
  if (!program) throw OpenInError::unknownEditorPreset(key);
  launchDetached({located(*program), path.string()}, folder.string());
}

bool OpenIn::isWebAddress(std::string_view url) {
  if (url.rfind("https://", 0) != 0) return false;
  const std::string_view rest = url.substr(8);
  if (rest.empty() || rest.front() == '/') return false;
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string OpenIn::percentEncoded(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    }
  }
  return out;
}

void OpenIn::webPage(const std::string& url) {
  // Only https pages: a file:, javascript: or custom-scheme address could start another program.
  if (!isWebAddress(url)) throw OpenInError(TW_L("not an https address: ", "Open-in error") + url);
  open({url});
}

}  // namespace tw
