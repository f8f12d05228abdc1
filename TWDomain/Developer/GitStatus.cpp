#include "TWDomain/Developer/GitStatus.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "TWCore/CurrentEnvironment.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Developer/GitText.hpp"
#include "TWExecution/BoundedProcess.hpp"

namespace tw {

namespace {

constexpr std::size_t kStderrKeptAtEachEnd = 8192;

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::map<std::string, std::string> statusReaderEnvironment() {
  std::map<std::string, std::string> environment{
      {"GIT_TERMINAL_PROMPT", "0"}, {"GIT_ASKPASS", "/bin/true"}, {"SSH_ASKPASS", "/bin/true"},
      // ssh asks the ask-pass program even with a terminal around, so no prompt can hang.
      {"SSH_ASKPASS_REQUIRE", "force"}, {"GIT_OPTIONAL_LOCKS", "0"}, {"GIT_PAGER", "cat"}, {"LC_ALL", "C"},
  };
  auto path = environmentValue("PATH");
  environment["PATH"] = path && !path->empty() ? *path : "/usr/bin:/bin:/usr/local/bin:/opt/homebrew/bin";
  environment["HOME"] = environmentValue("HOME").value_or("");
  return environment;
}

std::string firstLineOr(const std::string& text, std::string fallback) {
  auto line = GitStatusReader::firstLine(text);
  return line.empty() ? fallback : line;
}

struct ToolsCheckCache {
  std::mutex lock;
  std::optional<std::pair<bool, Instant>> answer;
};

ToolsCheckCache& toolsCheckCache() {
  static ToolsCheckCache cache;
  return cache;
}

bool parseDecimal(std::string_view text, int& into) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

GitStatus GitStatus::unavailable(std::string reason) {
  GitStatus status;
  status.state = State::unavailable;
  status.unavailableReason = std::move(reason);
  return status;
}

std::string GitStatusReader::lastCommitFormat() {
  return "--format=%h\x1f%an\x1f%cI\x1f%s";
}

bool GitStatusReader::saysNotARepository(const Run& run) {
  return run.rc == 128 && run.stderrText.find("not a git repository") != std::string::npos;
}

GitStatus GitStatusReader::read(const std::string& folder) {
  if (!gitInstalled(std::chrono::system_clock::now())) {
    return GitStatus::unavailable(TW_L("git is not installed — install git with your package manager",
                                       "git status when git is missing"));
  }
  GitStatus status;
  Run top = run({"rev-parse", "--show-toplevel"}, folder);
  if (saysNotARepository(top)) return GitStatus::notARepo();
  if (top.rc != 0) {
    return GitStatus::unavailable(
        firstLineOr(top.stderrText, localizedFormat("git exited %lld", {static_cast<long long>(top.rc)})));
  }
  if (auto root = firstLine(top.stdoutText); !root.empty()) status.repoRoot = root;

  Run head = run({"symbolic-ref", "--short", "-q", "HEAD"}, folder);
  if (auto branch = firstLine(head.stdoutText); head.rc == 0 && !branch.empty()) status.branch = branch;
  status.detached = !status.branch;

  Run porcelain = run({"status", "--porcelain=v1"}, folder);
  if (porcelain.rc != 0) {
    return GitStatus::unavailable(firstLineOr(
        porcelain.stderrText, localizedFormat("git status exited %lld", {static_cast<long long>(porcelain.rc)})));
  }
  auto counts = countChanges(porcelain.stdoutText);
  status.staged = counts.staged;
  status.unstaged = counts.unstaged;
  status.untracked = counts.untracked;
  status.dirtyCount = counts.dirty;

  Run distance = run({"rev-list", "--left-right", "--count", "HEAD...@{upstream}"}, folder);
  if (distance.rc == 0) {
    status.hasUpstream = true;
    std::tie(status.ahead, status.behind) = parseAheadBehind(distance.stdoutText);
  }

  Run log = run({"log", "-1", lastCommitFormat()}, folder);
  if (log.rc == 0) status.lastCommit = parseLastCommit(log.stdoutText);
  status.state = GitStatus::State::ok;
  return status;
}

GitStatusReader::Run GitStatusReader::run(const std::vector<std::string>& arguments, const std::string& folder) {
  std::vector<std::string> full{"-C", folder};
  full.insert(full.end(), arguments.begin(), arguments.end());
  return execute(gitExecutable, full, statusReaderEnvironment(), timeLimit);
}

GitStatusReader::Run GitStatusReader::execute(const std::string& executable, const std::vector<std::string>& arguments,
                                              const std::map<std::string, std::string>& environment,
                                              double limit, double terminateGrace, std::size_t outputCap) {
  std::vector<std::string> argv{executable};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  BoundedProcess::Result result;
  try {
    result = BoundedProcess::run(argv, std::nullopt, environment, limit, terminateGrace, 1.0, outputCap,
                                 /*ownSession=*/true);
  } catch (const BoundedProcess::SpawnError& error) {
    return Run{127, "", error.message};
  }
  Run run;
  run.stdoutText = Regex::repairedUTF8(result.stdoutData);
  run.stderrText = SecretsRedactor::redactForLog(Regex::repairedUTF8(result.stderrData), kStderrKeptAtEachEnd);
  run.outputCapped = result.outputCapped;
  if (result.timedOut) {
    if (!run.stderrText.empty() && run.stderrText.back() != '\n') run.stderrText += '\n';
    run.stderrText += "git timed out after " + std::to_string(static_cast<long long>(std::trunc(limit))) + "s";
    run.rc = 124;
  } else {
    run.rc = result.exitCode;
  }
  return run;
}

bool GitStatusReader::gitInstalled(Instant now) {
  auto& cache = toolsCheckCache();
  {
    std::lock_guard guard(cache.lock);
    if (cache.answer && now - cache.answer->second < std::chrono::seconds(static_cast<int>(toolsCacheSeconds))) {
      return cache.answer->first;
    }
  }
  bool installed = false;
  try {
    auto probe = BoundedProcess::run({gitExecutable, "--version"}, std::nullopt, currentEnvironment(), 10, 0.25, 1.0);
    installed = !probe.timedOut && probe.exitCode == 0;
  } catch (const BoundedProcess::SpawnError&) {
    installed = false;
  }
  std::lock_guard guard(cache.lock);
  cache.answer = std::make_pair(installed, now);
  return installed;
}

void GitStatusReader::forgetToolsCheck() {
  auto& cache = toolsCheckCache();
  std::lock_guard guard(cache.lock);
  cache.answer.reset();
}

std::string GitStatusReader::firstLine(std::string_view text) {
  for (auto line : gittext::lines(text)) {
    return std::string(gittext::trimBlanks(line));
  }
  return "";
}

GitStatusReader::ChangeCounts GitStatusReader::countChanges(std::string_view porcelainV1) {
  ChangeCounts counts;
  for (auto line : gittext::lines(porcelainV1)) {
    if (line.size() < 2) continue;
    ++counts.dirty;
    const char x = line[0];
    const char y = line[1];
    if (x == '?' && y == '?') {
      ++counts.untracked;
      continue;
    }
    if (x != ' ') ++counts.staged;
    if (y != ' ') ++counts.unstaged;
  }
  return counts;
}

std::pair<int, int> GitStatusReader::parseAheadBehind(std::string_view text) {
  auto trimmed = trimmingWhitespaceAndNewlines(text);
  auto pieces = gittext::splitDroppingEmpty(trimmed, " \t");
  int ahead = 0;
  int behind = 0;
  if (pieces.size() != 2 || !parseDecimal(pieces[0], ahead) || !parseDecimal(pieces[1], behind)) return {0, 0};
  return {ahead, behind};
}

std::optional<GitCommit> GitStatusReader::parseLastCommit(std::string_view text) {
  auto lines = gittext::lines(text);
  if (lines.empty()) return std::nullopt;
  auto parts = gittext::splitKeepingEmpty(lines.front(), '\x1f');
  if (parts.size() != 4 || parts[0].empty()) return std::nullopt;
  GitCommit commit;
  commit.shortSha = std::string(parts[0]);
  commit.author = std::string(parts[1]);
  commit.iso = std::string(parts[2]);
  commit.subject = std::string(parts[3]);
  commit.date = ISODate::parse(commit.iso);
  return commit;
}

}  // namespace tw
