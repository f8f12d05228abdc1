#include "TWDomain/Developer/GitWorkbench.hpp"

#include <future>

#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Developer/GitText.hpp"

namespace tw {

namespace {

GitWorkingState unavailableState(const GitStatusReader::Run& run) {
  auto message = GitStatusReader::firstLine(run.stderrText);
  if (message.empty()) message = localizedFormat("git exited %lld", {static_cast<long long>(run.rc)});
  return GitWorkingState{GitStatus::unavailable(message), {}, {}, {}, {}, {}, false, {}};
}

void runOrThrow(const std::string& project, const std::vector<std::string>& arguments, const std::string& operation,
                double limit = GitWorkbench::localLimit) {
  auto run = GitWorkbench::runGit(project, arguments, limit);
  if (run.rc != 0) throw GitOpFailure::fromRun(operation, run);
}

std::string outcomeOrThrow(const std::string& project, const std::vector<std::string>& arguments,
                           const std::string& operation) {
  auto run = GitWorkbench::runGit(project, arguments, GitWorkbench::remoteLimit);
  if (run.rc != 0) throw GitOpFailure::fromRun(operation, run);
  return GitWorkbench::outcomeLine(run.stdoutText, run.stderrText);
}

}  // namespace

GitWorkingState GitWorkbench::workingState(const std::string& project, const Deps& deps) {
  auto top = deps.run(project, {"rev-parse", "--show-toplevel", "--absolute-git-dir"}, localLimit, 0);
  if (GitStatusReader::saysNotARepository(top)) return GitWorkingState{};
  if (top.rc != 0) return unavailableState(top);
  auto lines = gittext::lines(top.stdoutText);
  std::optional<std::string> topLevel;
  std::optional<std::string> gitFolder;
  if (!lines.empty()) topLevel = trimmingWhitespace(lines[0]);
  if (lines.size() > 1) gitFolder = trimmingWhitespace(lines[1]);
  const std::string folder = topLevel.value_or(project);

  // The status, the last commit and the remotes are independent reads: they run at the same time,
  // so the read costs about as much as the status alone.
  auto lastCommitRun = std::async(std::launch::async, [&] {
    return deps.run(folder, {"log", "-1", GitStatusReader::lastCommitFormat()}, localLimit, 0);
  });
  auto remotesRun = std::async(std::launch::async, [&] { return deps.run(folder, {"remote"}, localLimit, 0); });
  auto statusRun = deps.run(folder, {"status", "--porcelain=v2", "--branch", "-z"}, localLimit, 0);
  auto last = lastCommitRun.get();
  auto remotes = remotesRun.get();
  if (statusRun.rc != 0) return unavailableState(statusRun);
  auto porcelain = PorcelainV2::parse(statusRun.stdoutText);

  GitWorkingState state;
  if (porcelain.detached) {
    auto shortHead = deps.run(folder, {"rev-parse", "--short", "HEAD"}, localLimit, 0);
    if (shortHead.rc == 0) state.detachedShortSha = GitStatusReader::firstLine(shortHead.stdoutText);
  }
  if (last.rc == 0) state.status.lastCommit = GitStatusReader::parseLastCommit(last.stdoutText);
  if (remotes.rc == 0) {
    for (auto line : gittext::lines(remotes.stdoutText)) {
      auto name = trimmingWhitespace(line);
      if (!name.empty()) state.remotes.push_back(std::move(name));
    }
  }

  auto& status = state.status;
  status.state = GitStatus::State::ok;
  status.repoRoot = topLevel;
  status.branch = porcelain.branch;
  status.detached = porcelain.detached;
  status.staged = porcelain.counts.staged;
  status.unstaged = porcelain.counts.unstaged;
  status.untracked = porcelain.counts.untracked;
  status.dirtyCount = porcelain.counts.total;
  status.hasUpstream = porcelain.upstream.has_value();
  status.ahead = porcelain.ahead;
  status.behind = porcelain.behind;
  if (gitFolder) {
    state.operation = operationInProgress(*gitFolder, deps.fileExists);
    state.lastFetchedAt = deps.modificationDate(*gitFolder + "/FETCH_HEAD");
  }
  state.changes = std::move(porcelain.changes);
  state.upstream = porcelain.upstream;
  state.unborn = porcelain.unborn;
  return state;
}

std::optional<std::string> GitWorkbench::lastCommitMessage(const std::string& project) {
  auto run = runGit(project, {"log", "-1", "--format=%B"}, localLimit);
  if (run.rc != 0) return std::nullopt;
  auto message = trimmingWhitespaceAndNewlines(run.stdoutText);
  if (message.empty()) return std::nullopt;
  return message;
}

std::string GitWorkbench::showCommit(const std::string& project, const std::string& commitID) {
  // The id comes after --end-of-options, so a text like "--output=x" is a revision, never an option.
  auto run = runGit(project, {"show", "--no-color", "--stat", "--format=medium", "--end-of-options", commitID},
                    localLimit, showCharacterCap * 4 + 4);
  if (run.rc != 0 && !run.outputCapped) throw GitOpFailure::fromRun("show", run);
  auto text = run.stdoutText;
  std::size_t offset = 0;
  std::size_t counted = 0;
  for (; offset < text.size(); ++offset) {
    if ((static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) continue;
    if (counted == showCharacterCap) break;
    ++counted;
  }
  if (offset < text.size()) {
    text.resize(offset);
    text += "\n… truncated";
  }
  return text;
}

std::string GitWorkbench::fetch(const std::string& project, const GitWorkingState& state) {
  if (state.remotes.empty()) throw GitWorkbenchError(GitWorkbenchError::Case::noRemote);
  return outcomeOrThrow(project, {"fetch", "--all", "--prune"}, "fetch");
}

std::string GitWorkbench::update(const std::string& project, const GitWorkingState& state, GitUpdateStrategy strategy) {
  if (state.status.detached) throw GitWorkbenchError::detachedHead("updating");
  if (!state.status.hasUpstream) throw GitWorkbenchError(GitWorkbenchError::Case::noUpstream);
  return outcomeOrThrow(project,
                        {"pull", "--autostash", strategy == GitUpdateStrategy::rebase ? "--rebase" : "--no-rebase"},
                        "pull");
}

void GitWorkbench::switchBranch(const std::string& project, const std::string& name) {
  runOrThrow(project, {"switch", "--", name}, "switch");
}

void GitWorkbench::createBranch(const std::string& project, const std::string& name) {
  runOrThrow(project, {"check-ref-format", "--branch", name}, "branch");
  runOrThrow(project, {"switch", "-c", name}, "switch");
}

void GitWorkbench::deleteBranch(const std::string& project, const std::string& name) {
  runOrThrow(project, {"branch", "-d", "--", name}, "branch -d");
}

void GitWorkbench::abortOperation(const std::string& project, GitRepoOperation operation) {
  runOrThrow(project, {commandWord(operation), "--abort"}, commandWord(operation) + " --abort");
}

void GitWorkbench::continueOperation(const std::string& project, GitRepoOperation operation) {
  runOrThrow(project, {commandWord(operation), "--continue"}, commandWord(operation) + " --continue");
}

void GitWorkbench::initRepository(const std::string& project) { runOrThrow(project, {"init", "-b", "main"}, "init"); }

}  // namespace tw
