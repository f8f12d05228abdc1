#include "Tidewell/Bindings/OpenIn.hpp"

#include <sys/wait.h>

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

constexpr double kOpenTimeoutSeconds = 15;

std::string located(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    if (fs::path(program).is_absolute()) return program;
    throw OpenInError(TW_L("not a program name: ", "Open-in error") + program);
  }
  const char* path = std::getenv("PATH");
  auto found = AppServices::executablePath(program, path ? std::optional<std::string>(path) : std::nullopt);
  if (!found) throw OpenInError(program + TW_L(" is not installed", "Open-in error; follows a program name"));
  return *found;
}

// Starts a program that keeps running (an editor, a terminal) and reaps it when it ends.
void launchDetached(const std::vector<std::string>& argv, const std::optional<std::string>& cwd) {
  SpawnedChild child;
  try {
    child = spawnChild({argv, cwd, std::nullopt, true, false, true});
  } catch (const std::exception& error) {
    throw OpenInError(error.what());
  }
  std::thread([pid = child.pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Runs a program that hands its work on and ends (xdg-open).
void runBounded(const std::vector<std::string>& argv) {
  std::map<std::string, std::string> environment = AppServices::environmentPrependingPath(std::nullopt);
  BoundedProcess::Result result;
  try {
    result = BoundedProcess::run(argv, std::nullopt, environment, kOpenTimeoutSeconds);
  } catch (const BoundedProcess::SpawnError& error) {
    throw OpenInError(error.what());
  }
  if (result.timedOut) throw OpenInError(argv.front() + TW_L(" did not finish in time", "Open-in error"));
  if (result.exitCode != 0) {
    std::string detail = result.stderrData.substr(0, result.stderrData.find('\n'));
    if (detail.empty()) detail = TW_L("exit status ", "Open-in error") + std::to_string(result.exitCode);
    throw OpenInError(argv.front() + ": " + detail);
  }
}

}  // namespace

namespace {

// The desktop opener runs or opens whatever a file asks for (a .desktop file starts a program):
// only folders are handed to it.
void requireFolder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw OpenInError(TW_L("Not a folder: ", "Open-in error; a path follows") + folder.string());
  }
}

}  // namespace

void OpenIn::folder(const fs::path& folder) {
  requireFolder(folder);
  runBounded({located("xdg-open"), fs::absolute(folder).string()});
}

void OpenIn::terminal(const fs::path& folder) {
  requireFolder(folder);
  const char* preferred = std::getenv("TERMINAL");
  const std::string program = preferred && *preferred ? preferred : "x-terminal-emulator";
  launchDetached({located(program)}, folder.string());
}

void OpenIn::xcode(const fs::path&) { throw OpenInError(TW_L("Xcode is not available on Linux", "Open-in error")); }

std::optional<std::string> OpenIn::editorProgram(const std::string& preset,
                                                 const std::optional<std::string>& customAppName) {
  static const std::map<std::string, std::string, std::less<>> programs{
      {"cursor", "cursor"}, {"vscode", "code"}, {"zed", "zed"}, {"sublime", "subl"}, {"cmux", "cmux"},
  };
  if (preset == "custom") {
    if (customAppName && !customAppName->empty()) return *customAppName;
    return std::nullopt;
  }
  auto found = programs.find(preset);
  if (found == programs.end()) return std::nullopt;
  return found->second;
}

void OpenIn::editor(const fs::path& folder, const std::string& preset,
                    const std::optional<std::string>& customAppName) {
  if (preset == "terminal") return terminal(folder);
  const std::optional<std::string> program = editorProgram(preset, customAppName);
  if (!program) {
    if (preset == "custom") throw OpenInError(TW_L("Custom editor selected but no app name set.", "Open-in error"));
    throw OpenInError(preset.empty() ? TW_L("no editor is set in Settings", "Open-in error")
                                     : TW_L("Unknown editor preset: '", "Open-in error; the preset follows") + preset +
                                           "'");
  }
  launchDetached({located(*program), folder.string()}, folder.string());
}

bool OpenIn::isWebAddress(std::string_view url) {
  std::string_view rest;
  if (url.rfind("https://", 0) == 0) {
    rest = url.substr(8);
  } else if (url.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else {
    return false;
  }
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
  // Only web pages: a file:, javascript: or custom-scheme address could start another program.
  if (!isWebAddress(url)) throw OpenInError(TW_L("not a web address: ", "Open-in error") + url);
  runBounded({located("xdg-open"), url});
}

}  // namespace tw
