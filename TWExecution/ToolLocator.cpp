#include "TWExecution/ToolLocator.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "TWExecution/RubyGemBins.hpp"

extern char** environ;

namespace tw {

namespace {

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    env.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return env;
}

std::optional<std::string> accountField(bool shell) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  const char* value = shell ? found->pw_shell : found->pw_dir;
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::string userHome() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  return accountField(false).value_or("/");
}

bool isRunnableFile(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Something executable that is not a folder.
bool isCandidate(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string trimmedWhitespaceAndNewlines(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string trimmedSpacesAndTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// Splits at LF, VT, FF, CR, NEL, LS and PS, dropping empty lines.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) lines.push_back(std::move(current));
    current.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
      flush();
      ++i;
    } else if (text.compare(i, 2, "\xC2\x85") == 0) {
      flush();
      i += 2;
    } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
      flush();
      i += 3;
    } else {
      current += text[i++];
    }
  }
  flush();
  return lines;
}

std::optional<std::string> runCaptureShell(const std::string& shell, const std::vector<std::string>& arguments,
                                           const std::map<std::string, std::string>& environment, double bound) {
  std::vector<std::string> argv{shell};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  try {
    auto result = BoundedProcess::run(argv, std::nullopt, environment, bound, 0.25, 1.0);
    if (result.timedOut || result.exitCode != 0) return std::nullopt;
    return Regex::repairedUTF8(result.stdoutData);
  } catch (const BoundedProcess::SpawnError&) {
    return std::nullopt;
  }
}

}  // namespace

std::string toString(Tool tool) {
  switch (tool) {
    case Tool::flutter: return "flutter";
    case Tool::dart: return "dart";
    case Tool::adb: return "adb";
    case Tool::fastlane: return "fastlane";
    case Tool::claude: return "claude";
    case Tool::codex: return "codex";
    case Tool::node: return "node";
    case Tool::git: return "git";
    case Tool::pod: return "pod";
    case Tool::xcrun: return "xcrun";
    case Tool::gcloud: return "gcloud";
    case Tool::brew: return "brew";
  }
  return "";
}

std::optional<Tool> toolFromString(std::string_view text) {
  for (Tool tool : allTools)
    if (toString(tool) == text) return tool;
  return std::nullopt;
}

std::string ToolMissingCopy::flutter() {
  return TW_L(
      "Flutter not found. Install it (Guide → Setting up, or `brew install --cask flutter`), then open Doctor and "
      "click Run checks — Tidewell re-reads your shell setup there.",
      "Hint shown when the flutter tool cannot be found");
}

std::string ToolMissingCopy::claude() {
  return TW_L(
      "Claude Code isn't installed. Install it with `curl -fsSL https://claude.ai/install.sh | bash` (docs: "
      "https://docs.anthropic.com/en/docs/claude-code/setup), then press Retry.",
      "Hint shown when the Claude Code command-line tool cannot be found");
}

std::string ToolMissingCopy::codex() {
  return TW_L(
      "Codex isn't installed. Install it with `npm install -g @openai/codex` (or `brew install codex`), then press "
      "Retry.",
      "Hint shown when the Codex command-line tool cannot be found");
}

struct ToolLocator::CachedPATH {
  std::vector<std::string> dirs;
  std::map<std::string, std::string> environment;
  bool degraded = false;
  Instant capturedAt{};
};

struct ToolLocator::CaptureTask {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<CachedPATH> result;

  void complete(CachedPATH value) {
    {
      std::lock_guard lock(mutex);
      result = std::move(value);
    }
    ready.notify_all();
  }
  CachedPATH wait() {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return result.has_value(); });
    return *result;
  }
};

struct ToolLocator::State {
  std::mutex mutex;
  std::map<Tool, std::string> overrides;
  std::map<std::string, std::string> environment;
  std::string home;
  Capture captureLoginShell;
  double failedProbeRetryInterval = defaultFailedProbeRetryInterval;
  std::function<Instant()> now;
  std::vector<std::string> homebrewDirs;

  std::optional<CachedPATH> cachedLoginShell;
  std::shared_ptr<CaptureTask> captureInFlight;
  std::int64_t captureGeneration = 0;

  double ageSeconds(const CachedPATH& cached) const {
    return std::chrono::duration<double>(now() - cached.capturedAt).count();
  }

  void storeCapture(CachedPATH result, std::int64_t generation) {
    if (generation != captureGeneration) return;  // invalidated meanwhile
    captureInFlight.reset();
    if (result.dirs.empty() && cachedLoginShell && !cachedLoginShell->dirs.empty()) {
      // A failed refresh never replaces good folders.
      cachedLoginShell->degraded = true;
      cachedLoginShell->capturedAt = result.capturedAt;
      return;
    }
    cachedLoginShell = std::move(result);
  }
};

ToolLocator::ToolLocator(Settings settings) : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.overrides = std::move(settings.overrides);
  s.environment = settings.environment ? std::move(*settings.environment) : processEnvironment();
  s.home = settings.home ? std::move(*settings.home) : userHome();
  s.failedProbeRetryInterval = settings.failedProbeRetryInterval;
  s.now = settings.now ? std::move(settings.now) : [] { return std::chrono::system_clock::now(); };
  s.homebrewDirs = settings.homebrewDirs ? std::move(*settings.homebrewDirs) : defaultHomebrewDirs();
  if (settings.captureLoginShell) {
    s.captureLoginShell = std::move(settings.captureLoginShell);
  } else {
    s.captureLoginShell = [environment = s.environment] {
      return defaultLoginShellCapture(environment, defaultCaptureBound);
    };
  }
}

ToolLocator::ToolLocator() : ToolLocator(Settings{}) {}

ToolLocator::~ToolLocator() = default;

const std::vector<std::string>& ToolLocator::defaultHomebrewDirs() {
  static const std::vector<std::string> dirs{"/opt/homebrew/bin", "/usr/local/bin", "/home/linuxbrew/.linuxbrew/bin"};
  return dirs;
}

std::shared_ptr<ToolLocator::CaptureTask> ToolLocator::startCaptureLocked() {
  State& s = *state_;
  if (s.captureInFlight) return s.captureInFlight;
  auto task = std::make_shared<CaptureTask>();
  s.captureInFlight = task;
  std::weak_ptr<State> weak = state_;
  // The shell runs on a thread of its own; the task does not keep the locator alive.
  std::thread([weak, task, capture = s.captureLoginShell, now = s.now, generation = s.captureGeneration] {
    std::optional<LoginShellSnapshot> snapshot;
    try {
      snapshot = capture();
    } catch (...) {
      snapshot.reset();
    }
    CachedPATH result;
    if (snapshot) {
      result.dirs = splitPATH(snapshot->path);
      result.environment = snapshot->environment;
      result.degraded = snapshot->degraded;
    }
    result.capturedAt = now();
    if (auto state = weak.lock()) {
      std::lock_guard lock(state->mutex);
      state->storeCapture(result, generation);
    }
    task->complete(std::move(result));
  }).detach();
  return task;
}

std::vector<std::string> ToolLocator::loginShellDirs() {
  std::shared_ptr<CaptureTask> task;
  {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (s.cachedLoginShell) {
      double age = s.ageSeconds(*s.cachedLoginShell);
      if (!s.cachedLoginShell->dirs.empty()) {
        if (s.cachedLoginShell->degraded && age >= s.failedProbeRetryInterval && !s.captureInFlight)
          startCaptureLocked();  // refreshed in the background
        return s.cachedLoginShell->dirs;
      }
      if (age < s.failedProbeRetryInterval) return {};
      s.cachedLoginShell.reset();
    }
    task = startCaptureLocked();
  }
  return task->wait().dirs;
}

std::optional<std::string> ToolLocator::loginShellPATH() {
  auto dirs = loginShellDirs();
  if (dirs.empty()) return std::nullopt;
  std::string joined;
  for (const auto& dir : dirs) {
    if (!joined.empty()) joined += ':';
    joined += dir;
  }
  return joined;
}

std::map<std::string, std::string> ToolLocator::loginShellEnvironment() {
  loginShellDirs();
  std::lock_guard lock(state_->mutex);
  return state_->cachedLoginShell ? state_->cachedLoginShell->environment : std::map<std::string, std::string>{};
}

void ToolLocator::invalidate() {
  std::lock_guard lock(state_->mutex);
  state_->cachedLoginShell.reset();
  state_->captureInFlight.reset();
  ++state_->captureGeneration;
}

std::optional<std::string> ToolLocator::resolve(Tool tool) {
  std::map<std::string, std::string> environment;
  {
    std::lock_guard lock(state_->mutex);
    if (auto found = state_->overrides.find(tool); found != state_->overrides.end()) return found->second;
    environment = state_->environment;
  }
  const std::string name = toString(tool);
  auto search = [&](const std::vector<std::string>& folders) -> std::optional<std::string> {
    for (const auto& folder : folders) {
      std::string candidate = folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
      if (isCandidate(candidate)) return candidate;
    }
    return std::nullopt;
  };
  if (auto hit = search(loginShellDirs())) return hit;
  auto path = environment.find("PATH");
  if (auto hit = search(splitPATH(path == environment.end() ? std::nullopt : std::optional(path->second)))) return hit;
  return search(knownDirectories(tool));
}

std::optional<std::string> ToolLocator::locate(Tool tool) {
  if (auto found = resolve(tool)) return found;
  bool recapture = false;
  {
    std::lock_guard lock(state_->mutex);
    const auto& cached = state_->cachedLoginShell;
    recapture = cached && !cached->dirs.empty() && state_->ageSeconds(*cached) >= recaptureAfter;
  }
  if (!recapture) return std::nullopt;
  invalidate();
  return resolve(tool);
}

std::map<Tool, std::optional<std::string>> ToolLocator::locateAll() {
  std::map<Tool, std::optional<std::string>> found;
  for (Tool tool : allTools) found[tool] = locate(tool);
  return found;
}

std::vector<std::string> ToolLocator::knownDirectories(Tool tool) const {
  std::map<std::string, std::string> environment;
  std::string home;
  std::vector<std::string> homebrew;
  {
    std::lock_guard lock(state_->mutex);
    environment = state_->environment;
    if (state_->cachedLoginShell)
      for (const auto& [key, value] : state_->cachedLoginShell->environment) environment.emplace(key, value);
    home = state_->home;
    homebrew = state_->homebrewDirs;
  }
  return knownDirectories(tool, home, environment, homebrew);
}

std::vector<std::string> ToolLocator::knownDirectories(Tool tool, const std::optional<std::string>& home,
                                                       const std::map<std::string, std::string>& environment,
                                                       const std::optional<std::vector<std::string>>& homebrewDirs) {
  std::string h;
  if (home) h = *home;
  else if (auto found = environment.find("HOME"); found != environment.end()) h = found->second;
  else h = userHome();
  const std::vector<std::string>& b = homebrewDirs ? *homebrewDirs : defaultHomebrewDirs();

  std::vector<std::string> dirs;
  auto add = [&](std::string dir) { dirs.push_back(std::move(dir)); };
  auto addAll = [&](const std::vector<std::string>& list) { dirs.insert(dirs.end(), list.begin(), list.end()); };
  auto variable = [&](const char* name) -> std::optional<std::string> {
    auto found = environment.find(name);
    if (found == environment.end() || found->second.empty()) return std::nullopt;
    return found->second;
  };

  switch (tool) {
    case Tool::flutter:
    case Tool::dart:
      addAll(flutterDirectories(h));
      addAll(b);
      break;
    case Tool::adb:
      if (auto sdk = variable("ANDROID_HOME")) add(*sdk + "/platform-tools");
      if (auto sdk = variable("ANDROID_SDK_ROOT")) add(*sdk + "/platform-tools");
      add(h + "/Library/Android/sdk/platform-tools");
      add(h + "/Android/Sdk/platform-tools");  // Android Studio's default on Linux
      addAll(b);
      break;
    case Tool::fastlane:
    case Tool::pod:
      addAll(RubyGemBins::binDirectories(RubyGemBins::gemRoots()));
      addAll(b);
      add(h + "/.rbenv/shims");
      add(h + "/.asdf/shims");
      addAll(userGemBinDirectories(h));
      add(h + "/.gem/bin");
      break;
    case Tool::claude:
      add(h + "/.local/bin");
      add(h + "/.claude/local");
      add(h + "/.npm-global/bin");
      addAll(b);
      break;
    case Tool::codex:
      add(h + "/.local/bin");
      add(h + "/.npm-global/bin");
      addAll(b);
      break;
    case Tool::node:
    case Tool::brew:
      addAll(b);
      break;
    case Tool::git:
    case Tool::xcrun:
      add("/usr/bin");
      break;
    case Tool::gcloud:
      addAll(b);
      add(h + "/google-cloud-sdk/bin");
      break;
  }
  return dirs;
}

std::vector<std::string> ToolLocator::flutterDirectories(const std::string& home) {
  return {home + "/flutter/bin",           home + "/development/flutter/bin", home + "/Developer/flutter/bin",
          home + "/fvm/default/bin",       home + "/.puro/envs/default/flutter/bin", home + "/.asdf/shims"};
}

std::vector<std::string> ToolLocator::userGemBinDirectories(const std::string& home) {
  std::error_code error;
  std::filesystem::directory_iterator entries(home + "/.gem/ruby", error);
  if (error) return {};
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.path().filename().string());
  std::sort(names.rbegin(), names.rend());
  std::vector<std::string> dirs;
  for (const auto& name : names) dirs.push_back(home + "/.gem/ruby/" + name + "/bin");
  return dirs;
}

std::string ToolLocator::chooseLoginShell(const std::optional<std::string>& accountShell) {
  static const std::vector<std::string_view> known{"zsh", "bash", "sh", "ksh", "fish"};
  if (accountShell && !accountShell->empty() && accountShell->front() == '/') {
    std::string_view name(*accountShell);
    name = name.substr(name.rfind('/') + 1);
    if (std::find(known.begin(), known.end(), name) != known.end() && isRunnableFile(*accountShell))
      return *accountShell;
  }
  // macOS always has /bin/zsh; Debian may not.
  for (const char* fallback : {"/bin/zsh", "/bin/bash", "/bin/sh"})
    if (isRunnableFile(fallback)) return fallback;
  return "/bin/sh";
}

std::string ToolLocator::loginShellURL() { return chooseLoginShell(accountField(true)); }

const std::string& ToolLocator::captureScript() {
  static const std::string script = [] {
    std::string format = std::string(envMarker) + "\\n";
    std::string arguments;
    for (auto key : capturedEnvironmentKeys) {
      format += std::string(key) + "=%s\\n";
      arguments += " \"$" + std::string(key) + "\"";
    }
    format += std::string(pathMarker) + "%s";
    arguments += " \"$PATH\"";
    return "printf '" + format + "'" + arguments;
  }();
  return script;
}

std::optional<ToolLocator::LoginShellSnapshot> ToolLocator::defaultLoginShellCapture(
    const std::map<std::string, std::string>& environment, double bound, const std::optional<std::string>& shell) {
  const std::string chosen = shell ? *shell : loginShellURL();
  if (auto output = runCaptureShell(chosen, {"-l", "-i", "-c", captureScript()}, environment, bound)) {
    if (auto snapshot = parseSnapshot(*output)) return snapshot;
  }
  if (auto output = runCaptureShell(chosen, {"-l", "-c", captureScript()}, environment, bound)) {
    if (auto snapshot = parseSnapshot(*output)) {
      snapshot->degraded = true;
      return snapshot;
    }
  }
  return std::nullopt;
}

std::optional<ToolLocator::LoginShellSnapshot> ToolLocator::parseSnapshot(std::string_view output) {
  auto pathAt = output.rfind(pathMarker);
  if (pathAt == std::string_view::npos) return std::nullopt;
  std::string path = trimmedWhitespaceAndNewlines(output.substr(pathAt + pathMarker.size()));
  if (path.empty()) return std::nullopt;

  LoginShellSnapshot snapshot;
  snapshot.path = path;
  auto envAt = output.rfind(envMarker);
  if (envAt != std::string_view::npos && envAt + envMarker.size() <= pathAt) {
    auto block = output.substr(envAt + envMarker.size(), pathAt - envAt - envMarker.size());
    for (const auto& line : splitLines(block)) {
      auto equals = line.find('=');
      if (equals == std::string::npos) continue;
      std::string key = line.substr(0, equals);
      std::string value = trimmedSpacesAndTabs(std::string_view(line).substr(equals + 1));
      bool captured = std::find(capturedEnvironmentKeys.begin(), capturedEnvironmentKeys.end(), key) !=
                      capturedEnvironmentKeys.end();
      if (captured && !value.empty()) snapshot.environment[key] = value;
    }
  }
  return snapshot;
}

std::vector<std::string> ToolLocator::splitPATH(const std::optional<std::string>& path) {
  std::vector<std::string> dirs;
  if (!path) return dirs;
  std::size_t start = 0;
  while (start <= path->size()) {
    auto colon = path->find(':', start);
    std::string entry = path->substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // A relative entry would make the lookup depend on the current folder: never search it.
    if (!entry.empty() && entry.front() == '/') dirs.push_back(std::move(entry));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return dirs;
}

}  // namespace tw
