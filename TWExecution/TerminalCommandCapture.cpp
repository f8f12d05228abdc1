#include "TWExecution/TerminalCommandCapture.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWExecution/ChildSpawn.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWExecution/UUIDText.hpp"

namespace tw {

namespace {

const std::string kRule(63, '=');

std::string singleQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::optional<std::string> findOnPath(const std::string& name, const std::optional<std::string>& path) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (name.front() == '/' && ::access(name.c_str(), X_OK) == 0) return name;
    return std::nullopt;
  }
  for (const auto& dir : ToolLocator::splitPATH(path)) {
    std::string candidate = dir + "/" + name;
    struct stat status;
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

}  // namespace

void TerminalCommandCapture::checkShowable(std::string_view text, const char* what) {
  auto refuse = [&] {
    if (std::string_view(what) == "title") {
      throw UnsafeText(TW_L("The title holds control characters or invalid text that cannot be shown safely.",
                            "Error: a terminal script's title was refused"));
    }
    throw UnsafeText(TW_L("The command holds control characters or invalid text that cannot be shown safely.",
                          "Error: a terminal script's command was refused"));
  };
  if (!Regex::isValidUTF8(text)) refuse();
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) refuse();
    // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) refuse();
    // Bidirectional embeddings, overrides and isolates reorder what is shown without changing
    // what runs: U+202A to U+202E are E2 80 AA to AE, U+2066 to U+2069 are E2 81 A6 to A9.
    if (c == 0xE2 && i + 2 < text.size()) {
      const unsigned char second = static_cast<unsigned char>(text[i + 1]);
      const unsigned char third = static_cast<unsigned char>(text[i + 2]);
      if ((second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9))
        refuse();
    }
  }
}

std::string TerminalCommandCapture::scriptText(const std::string& command, const std::string& title,
                                               const std::string& scriptID) {
  const std::string marker = "TW_PREVIEW_EOF_" + scriptID.substr(0, 12);
  std::string text;
  text += "#!/bin/bash\n";
  text += "clear\n";
  text += "echo \"" + kRule + "\"\n";
  text += "printf '  %s\\n' " + singleQuoted(title) + "\n";
  text += "echo \"" + kRule + "\"\n";
  text += "echo\n";
  text += "echo \"" + std::string(Brand::displayName) + " wants to run:\"\n";
  text += "echo\n";
  text += "cat <<'" + marker + "'\n";
  text += "  " + command + "\n";
  text += marker + "\n";
  text += "echo\n";
  text += "echo \"Press Enter to run, or Ctrl-C to cancel.\"\n";
  text += "read -r\n";
  text += command + "\n";
  text += "echo\n";
  text += "echo \"---\"\n";
  text += "echo \"Done. You can close this window.\"\n";
  return text;
}

std::filesystem::path TerminalCommandCapture::runInTerminal(const std::string& command, const std::string& title,
                                                            Instant now) const {
  checkShowable(command, "command");
  checkShowable(title, "title");
  const auto folder = commandsDirectory();
  std::filesystem::create_directories(folder);
  pruneScripts(now);

  std::string id = newUUIDLowercase();
  id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
  const auto script = folder / (id + scriptExtension);
  AtomicFile::writeString(scriptText(command, title, id), script, 0700);
  return script;
}

void TerminalCommandCapture::pruneScripts(Instant now) const {
  const auto cutoff = now - std::chrono::seconds(static_cast<long long>(maxScriptAge));
  std::error_code error;
  std::filesystem::directory_iterator it(commandsDirectory(), error), end;
  for (; !error && it != end; it.increment(error)) {
    const auto& path = it->path();
    if (path.extension() != scriptExtension) continue;
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) continue;
    auto modified = Instant(std::chrono::duration_cast<Instant::duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    if (modified < cutoff) ::unlink(path.c_str());
  }
}

void TerminalCommandCapture::openInTerminal(const std::filesystem::path& script,
                                            const std::optional<std::map<std::string, std::string>>& environment) {
  std::optional<std::string> path;
  std::optional<std::string> preferred;
  if (environment) {
    if (auto found = environment->find("PATH"); found != environment->end()) path = found->second;
    if (auto found = environment->find("TERMINAL"); found != environment->end()) preferred = found->second;
  } else {
    if (const char* value = std::getenv("PATH")) path = value;
    if (const char* value = std::getenv("TERMINAL")) preferred = value;
  }
  std::optional<std::string> terminal;
  if (preferred && !preferred->empty()) terminal = findOnPath(*preferred, path);
  if (!terminal) terminal = findOnPath("x-terminal-emulator", path);
  if (!terminal) {
    throw OpenError(TW_L("No terminal emulator was found. Set $TERMINAL or install x-terminal-emulator.",
                         "Error: a command could not be opened in a terminal"));
  }
  ChildSpawnRequest request;
  request.argv = {*terminal, "-e", script.string()};
  request.environment = environment;
  request.ownProcessGroup = true;  // the terminal outlives nothing of ours
  request.discardOutput = true;
  SpawnedChild child;
  try {
    child = spawnChild(request);
  } catch (const ChildSpawnError& failure) {
    throw OpenError(failure.what());
  }
  // Reaped in the background: the terminal may stay open for a long time.
  std::thread([pid = child.pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace tw
