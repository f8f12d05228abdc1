#include "TWDomain/Developer/GitStatus.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// Runs one child and collects its output; `rawStandardError` sees standard error before it is
// redacted.
GitStatusReader::Run executeFiltered(const std::string& executable, const std::vector<std::string>& arguments,
                                     const std::map<std::string, std::string>& environment, double limit,
                                     double terminateGrace, std::size_t outputCap,
                                     const std::function<void(std::string&)>& rawStandardError) {
  std::vector<std::string> argv{executable};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  BoundedProcess::Result result;
  try {
    result = BoundedProcess::run(argv, std::nullopt, environment, limit, terminateGrace, 1.0, outputCap,
                                 /*ownSession=*/true);
  } catch (const BoundedProcess::SpawnError& error) {
    return GitStatusReader::Run{127, "", error.message};
  }
  if (rawStandardError) rawStandardError(result.stderrData);
  GitStatusReader::Run run;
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

// One git child that also reports the work tree its set-up found, so that the top level needs no
// child of its own.
GitStatusReader::Run runTracingSetup(const std::vector<std::string>& arguments, const std::string& folder,
                                     std::optional<std::string>& workTree) {
  std::vector<std::string> full{"-C", folder};
  full.insert(full.end(), arguments.begin(), arguments.end());
  auto environment = statusReaderEnvironment();
  environment["GIT_TRACE_SETUP"] = "2";
  environment["GIT_TRACE_BARE"] = "1";
  return executeFiltered(GitStatusReader::gitExecutable, full, environment, GitStatusReader::timeLimit, 0.25, 0,
                         [&](std::string& standardError) {
                           workTree = GitStatusReader::takeTracedWorkTree(standardError);
                         });
}

// Commits never change: the last commit of a head this process has read before needs no child.
struct LastCommitMemo {
  static constexpr std::size_t capacity = 20000;
  std::mutex lock;
  std::map<std::string, GitCommit> commits;  // by repository root and full commit id
};

LastCommitMemo& lastCommitMemo() {
  static LastCommitMemo memo;
  return memo;
}

std::optional<GitCommit> lastCommitOf(const std::string& folder, const std::string& repoRoot,
                                      const std::string& headCommit) {
  auto& memo = lastCommitMemo();
  const std::string key = repoRoot + '\n' + headCommit;
  {
    std::lock_guard guard(memo.lock);
    if (auto known = memo.commits.find(key); known != memo.commits.end()) return known->second;
  }
  GitStatusReader::Run log = GitStatusReader::run({"log", "-1", GitStatusReader::lastCommitFormat()}, folder);
  if (log.rc != 0) return std::nullopt;
  std::optional<GitCommit> commit = GitStatusReader::parseLastCommit(log.stdoutText);
  if (!commit) return std::nullopt;
  std::lock_guard guard(memo.lock);
  if (memo.commits.size() >= LastCommitMemo::capacity) memo.commits.clear();
  memo.commits.emplace(key, *commit);
  return commit;
}

bool entryPresent(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  // Anything but a plain absence leaves the question to git.
  return errno != ENOENT && errno != ENOTDIR;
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
  // A portfolio of thousands of plain folders must not start thousands of git children.
  if (!mayHoldRepository(folder)) return GitStatus::notARepo();

  std::optional<std::string> workTree;
  Run porcelain = runTracingSetup({"status", "--porcelain=v2", "--branch", "--ahead-behind"}, folder, workTree);
  if (saysNotARepository(porcelain)) return GitStatus::notARepo();
  if (porcelain.rc != 0) {
    // Past the set-up, the failure is the status's own.
    const long long code = porcelain.rc;
    return GitStatus::unavailable(firstLineOr(porcelain.stderrText, workTree
                                                                        ? localizedFormat("git status exited %lld", {code})
                                                                        : localizedFormat("git exited %lld", {code})));
  }
  GitStatus status;
  if (!workTree) {
    // A set-up trace git did not print, or quoted: ask for the top level outright.
    Run top = run({"rev-parse", "--show-toplevel"}, folder);
    if (top.rc == 0) workTree = firstLine(top.stdoutText);
  }
  if (workTree && !workTree->empty()) status.repoRoot = *workTree;

  const BranchStatus branch = parseStatusV2(porcelain.stdoutText);
  status.branch = branch.branch;
  status.detached = !status.branch;
  status.staged = branch.counts.staged;
  status.unstaged = branch.counts.unstaged;
  status.untracked = branch.counts.untracked;
  status.dirtyCount = branch.counts.dirty;
  status.hasUpstream = branch.hasUpstream;
  status.ahead = branch.ahead;
  status.behind = branch.behind;
  if (branch.headCommit) status.lastCommit = lastCommitOf(folder, status.repoRoot.value_or(folder), *branch.headCommit);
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
  return executeFiltered(executable, arguments, environment, limit, terminateGrace, outputCap, {});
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

void GitStatusReader::forgetLastCommits() {
  auto& memo = lastCommitMemo();
  std::lock_guard guard(memo.lock);
  memo.commits.clear();
}

bool GitStatusReader::mayHoldRepository(const std::string& folder) {
  std::error_code error;
  // git walks up from the folder's physical path.
  std::filesystem::path at = std::filesystem::canonical(folder, error);
  if (error || !std::filesystem::is_directory(at, error)) return true;  // git reports what is wrong
  for (;;) {
    if (entryPresent(at / ".git") || entryPresent(at / "HEAD")) return true;
    if (at == at.root_path() || at.empty()) return false;
    at = at.parent_path();
  }
}

GitStatusReader::BranchStatus GitStatusReader::parseStatusV2(std::string_view porcelainV2) {
  BranchStatus status;
  for (auto line : gittext::lines(porcelainV2)) {
    if (line.starts_with("# ")) {
      const auto header = line.substr(2);
      if (header.starts_with("branch.oid ")) {
        if (auto id = header.substr(11); id != "(initial)") status.headCommit = std::string(id);
      } else if (header.starts_with("branch.head ")) {
        auto name = header.substr(12);
        status.detached = name == "(detached)";
        if (!status.detached) status.branch = std::string(name);
      } else if (header.starts_with("branch.ab ")) {
        // Only printed when git could compare with the upstream.
        auto counts = gittext::splitDroppingEmpty(header.substr(10), " ");
        int ahead = 0;
        int behind = 0;
        if (counts.size() == 2 && counts[0].starts_with('+') && counts[1].starts_with('-') &&
            parseDecimal(counts[0].substr(1), ahead) && parseDecimal(counts[1].substr(1), behind)) {
          status.hasUpstream = true;
          status.ahead = ahead;
          status.behind = behind;
        }
      }
      continue;
    }
    const char kind = line.front();
    if (kind == '?') {
      ++status.counts.dirty;
      ++status.counts.untracked;
      continue;
    }
    // "1 XY ...", "2 XY ..." and "u XY ...": "." is an unchanged side.
    if ((kind != '1' && kind != '2' && kind != 'u') || line.size() < 4) continue;
    ++status.counts.dirty;
    if (line[2] != '.') ++status.counts.staged;
    if (line[3] != '.') ++status.counts.unstaged;
  }
  return status;
}

std::optional<std::string> GitStatusReader::takeTracedWorkTree(std::string& standardError) {
  static constexpr std::string_view tracePrefix = "setup: ";
  static constexpr std::string_view workTreePrefix = "setup: worktree: ";
  std::optional<std::string> workTree;
  bool sawWorkTree = false;
  std::string kept;
  std::size_t start = 0;
  while (start < standardError.size()) {
    std::size_t end = standardError.find('\n', start);
    end = end == std::string::npos ? standardError.size() : end + 1;
    const std::string_view line(standardError.data() + start, end - start);
    if (line.starts_with(workTreePrefix)) {
      std::string_view path = line.substr(workTreePrefix.size());
      if (path.ends_with('\n')) path.remove_suffix(1);
      // The first is git's own, printed before it reads any submodule. A quoted path (one with
      // a line break or a quote in it) and "(null)" are left to rev-parse.
      if (!sawWorkTree && path.starts_with('/')) workTree = std::string(path);
      sawWorkTree = true;
    } else if (!line.starts_with(tracePrefix)) {
      kept.append(line);
    }
    start = end;
  }
  standardError = std::move(kept);
  return workTree;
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
