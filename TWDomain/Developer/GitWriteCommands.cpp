#include <algorithm>

#include "TWCore/TextTrim.hpp"
#include "TWDomain/Developer/GitWorkbench.hpp"

namespace tw {

namespace {

using ChangeKind = GitFileChange::Kind;

bool isKind(const GitFileChange& change, std::initializer_list<ChangeKind> kinds) {
  return std::find(kinds.begin(), kinds.end(), change.kind) != kinds.end();
}

std::vector<std::string> pathsOfKind(const std::vector<GitFileChange>& changes, ChangeKind kind) {
  std::vector<std::string> paths;
  for (const auto& change : changes) {
    if (change.kind == kind) paths.push_back(change.path);
  }
  return paths;
}

void throwOnFailure(const GitStatusReader::Run& run, const char* operation) {
  if (run.rc != 0) throw GitOpFailure::fromRun(operation, run);
}

void commitWholeTree(const std::string& project, const std::vector<GitFileChange>& selection,
                     const std::vector<std::string>& commitArguments, const GitWorkbench::Deps& deps) {
  auto marked = GitWorkbench::filesWithConflictMarkers(project, pathsOfKind(selection, ChangeKind::conflicted), deps);
  if (!marked.empty()) throw GitWorkbenchError::unresolvedMarkers(marked);
  throwOnFailure(deps.run(project, {"add", "-A"}, GitWorkbench::localLimit, 0), "add");
  throwOnFailure(deps.run(project, commitArguments, GitWorkbench::localLimit, 0), "commit");
}

void commitSelectedFiles(const std::string& project, const std::vector<GitFileChange>& selection,
                         const std::vector<std::string>& commitArguments, const GitWorkbench::Deps& deps) {
  const auto newFiles = pathsOfKind(selection, ChangeKind::untracked);
  if (!newFiles.empty()) {
    throwOnFailure(GitWorkbench::runWithPathspecFile(project, {"add", "--intent-to-add"}, newFiles, deps,
                                                     GitWorkbench::localLimit),
                   "add");
  }
  std::vector<std::string> paths;
  for (const auto& change : selection) {
    paths.push_back(change.path);
    if (change.origPath) paths.push_back(*change.origPath);
  }
  GitStatusReader::Run run;
  if (paths.empty()) {
    auto arguments = commitArguments;
    arguments.push_back("--only");
    run = deps.run(project, arguments, GitWorkbench::localLimit, 0);
  } else {
    run = GitWorkbench::runWithPathspecFile(project, commitArguments, paths, deps, GitWorkbench::localLimit);
  }
  if (run.rc == 0) return;
  if (!newFiles.empty()) {
    auto undo = GitWorkbench::runWithPathspecFile(project, {"reset", "-q"}, newFiles, deps, GitWorkbench::localLimit);
    if (undo.rc != 0) {
      GitWorkbench::runWithPathspecFile(project, {"rm", "--cached", "-q", "-f"}, newFiles, deps,
                                        GitWorkbench::localLimit);
    }
  }
  throw GitOpFailure::fromRun("commit", run);
}

}  // namespace

void GitWorkbench::commit(const std::string& project, const std::vector<GitFileChange>& selection,
                          const std::string& message, std::optional<GitRepoOperation> operation,
                          bool includesEveryChange, bool amend, const Deps& deps) {
  const bool hasMessage = !trimmingWhitespaceAndNewlines(message).empty();
  if (!hasMessage && !amend) throw GitWorkbenchError(GitWorkbenchError::Case::emptyMessage);
  if (selection.empty() && !amend) throw GitWorkbenchError(GitWorkbenchError::Case::nothingSelected);
  if (amend && operation) {
    throw GitWorkbenchError::duringOperation(GitWorkbenchError::Case::amendDuringOperation, *operation);
  }

  std::vector<std::string> arguments{"commit"};
  if (amend) arguments.push_back("--amend");
  if (hasMessage) {
    arguments.insert(arguments.end(), {"-m", message});
  } else {
    arguments.push_back("--no-edit");
  }

  if (operation && *operation != GitRepoOperation::rebase) {
    if (!includesEveryChange) {
      throw GitWorkbenchError::duringOperation(GitWorkbenchError::Case::partialCommitDuringOperation, *operation);
    }
    commitWholeTree(project, selection, arguments, deps);
  } else if (operation && includesEveryChange) {
    commitWholeTree(project, selection, arguments, deps);
  } else {
    commitSelectedFiles(project, selection, arguments, deps);
  }
}

std::string GitWorkbench::push(const std::string& project, const GitWorkingState& state, const Deps& deps) {
  if (state.status.detached) throw GitWorkbenchError::detachedHead("pushing");
  if (state.unborn) throw GitWorkbenchError(GitWorkbenchError::Case::noCommits);
  auto remote = state.pushRemote();
  if (!remote) throw GitWorkbenchError(GitWorkbenchError::Case::noRemote);
  std::vector<std::string> arguments{"push"};
  if (!state.status.hasUpstream) arguments.insert(arguments.end(), {"--set-upstream", *remote, "HEAD"});
  auto run = deps.run(project, arguments, remoteLimit, 0);
  throwOnFailure(run, "push");
  return outcomeLine(run.stdoutText, run.stderrText);
}

void GitWorkbench::discard(const std::string& project, const std::vector<GitFileChange>& selection, const Deps& deps) {
  if (std::any_of(selection.begin(), selection.end(), [](const auto& c) { return c.kind == ChangeKind::conflicted; })) {
    throw GitWorkbenchError(GitWorkbenchError::Case::discardConflicted);
  }
  if (selection.empty()) throw GitWorkbenchError(GitWorkbenchError::Case::nothingSelected);
  std::vector<GitFileChange> work;
  std::copy_if(selection.begin(), selection.end(), std::back_inserter(work), [](const auto& c) { return !c.isSubmodule; });
  if (work.empty()) return;

  const bool hasHead = deps.run(project, {"rev-parse", "--verify", "-q", "HEAD"}, localLimit, 0).rc == 0;

  std::vector<std::string> unstage;
  for (const auto& change : work) {
    if (!change.staged && change.kind != ChangeKind::added) continue;
    unstage.push_back(change.path);
    if (change.origPath) unstage.push_back(*change.origPath);
  }
  if (!unstage.empty()) {
    if (hasHead) {
      throwOnFailure(runWithPathspecFile(project, {"restore", "--staged"}, unstage, deps, localLimit), "restore");
    } else {
      throwOnFailure(runWithPathspecFile(project, {"rm", "--cached", "-r", "-q"}, unstage, deps, localLimit), "rm");
    }
  }

  for (const auto& change : work) {
    if (!isKind(change, {ChangeKind::added, ChangeKind::renamed, ChangeKind::copied, ChangeKind::untracked})) continue;
    auto location = std::filesystem::path(project) / change.path;
    if (deps.fileExists(location.string())) deps.trash(location);
  }
  if (!hasHead) return;

  std::vector<std::string> restore;
  for (const auto& change : work) {
    if (change.notInHead) continue;
    if (isKind(change, {ChangeKind::modified, ChangeKind::deleted, ChangeKind::typeChanged})) restore.push_back(change.path);
    if (change.kind == ChangeKind::renamed && change.origPath) restore.push_back(*change.origPath);
  }
  if (!restore.empty()) {
    throwOnFailure(runWithPathspecFile(project, {"restore", "--worktree", "--source=HEAD"}, restore, deps, localLimit),
                   "restore");
  }
}

void GitWorkbench::markResolved(const std::string& project, const std::vector<GitFileChange>& selection,
                                const Deps& deps) {
  auto conflicted = pathsOfKind(selection, ChangeKind::conflicted);
  if (conflicted.empty()) throw GitWorkbenchError(GitWorkbenchError::Case::noConflictsSelected);
  auto marked = filesWithConflictMarkers(project, conflicted, deps);
  if (!marked.empty()) throw GitWorkbenchError::unresolvedMarkers(marked);
  throwOnFailure(runWithPathspecFile(project, {"add", "-A"}, conflicted, deps, localLimit), "add");
}

}  // namespace tw
