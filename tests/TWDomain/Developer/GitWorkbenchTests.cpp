#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "TWDomain/Developer/GitWorkbench.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/TestGitRepo.hpp"
#include "tests/support/Thrown.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::commitFile;
using testsupport::git;
using testsupport::initRepository;
using testsupport::readText;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::thrown;
using testsupport::writeText;
using ChangeKind = GitFileChange::Kind;
using Case = GitWorkbenchError::Case;

// The live collaborators, except that the Trash is a folder of the test's own.
GitWorkbench::Deps depsTrashingInto(const fs::path& trash) {
  auto deps = GitWorkbench::Deps::live();
  deps.trash = [trash](const fs::path& item) {
    fs::create_directories(trash);
    fs::rename(item, trash / item.filename());
  };
  return deps;
}

GitFileChange changeOf(const GitWorkingState& state, const std::string& path) {
  for (const auto& change : state.changes) {
    if (change.path == path) return change;
  }
  ADD_FAILURE() << "no change of " << path;
  return {};
}

TEST(GitRunnerTest, EnvironmentNeverPrompts) {
  {
    ScopedEnv path("PATH", "/opt/homebrew/bin:/usr/bin");
    ScopedEnv agent("SSH_AUTH_SOCK", "");
    auto environment = GitWorkbench::gitEnvironment();
    EXPECT_EQ(environment["PATH"], "/opt/homebrew/bin:/usr/bin:/usr/local/bin");
    EXPECT_EQ(environment.count("SSH_AUTH_SOCK"), 0u);
    EXPECT_EQ(environment["SSH_ASKPASS_REQUIRE"], "force");
    EXPECT_EQ(environment["GIT_TERMINAL_PROMPT"], "0");
    EXPECT_EQ(environment["GIT_EDITOR"], "true");
    EXPECT_EQ(environment.count("HOME"), 1u);
  }
  {
    ScopedEnv path("PATH", "");
    ScopedEnv agent("SSH_AUTH_SOCK", "/tmp/agent");
    auto environment = GitWorkbench::gitEnvironment();
    EXPECT_EQ(environment["PATH"], "/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:/opt/homebrew/bin");
    EXPECT_EQ(environment["SSH_AUTH_SOCK"], "/tmp/agent");
  }
}

TEST(GitRunnerTest, PathspecFileTakesOddNamesLiterallyAndIsRemoved) {
  TempFolder folder;
  initRepository(folder / "repo");
  const std::vector<std::string> names{"-n", "with space.txt", "*.txt"};
  for (const auto& name : names) writeText(folder / "repo" / name, name);
  writeText(folder / "repo" / "other.txt", "not selected");

  auto deps = GitWorkbench::Deps::live();
  std::string pathspecFile;
  deps.run = [&](const std::string& project, const std::vector<std::string>& arguments, double limit, std::size_t cap) {
    pathspecFile = arguments[arguments.size() - 2];
    const std::string separator(1, '\0');
    EXPECT_EQ(readText(pathspecFile), ":(literal)-n" + separator + ":(literal)with space.txt" + separator + ":(literal)*.txt");
    return GitWorkbench::runGit(project, arguments, limit, cap);
  };
  auto run = GitWorkbench::runWithPathspecFile((folder / "repo").string(), {"add"}, names, deps, 45);
  EXPECT_EQ(run.rc, 0) << run.stderrText;
  EXPECT_FALSE(fs::exists(pathspecFile));
  EXPECT_EQ(git(folder / "repo", "diff --cached --name-only"), "*.txt\n-n\nwith space.txt\n");
}

TEST(GitWorkbenchTest, WorkingStateOfAbsentUnbornAndDetachedRepositories) {
  TempFolder folder;
  fs::create_directories(folder / "plain");
  std::atomic<int> calls{0};
  auto counting = GitWorkbench::Deps::live();
  counting.run = [&](const std::string& p, const std::vector<std::string>& a, double l, std::size_t c) {
    ++calls;
    return GitWorkbench::runGit(p, a, l, c);
  };
  EXPECT_EQ(GitWorkbench::workingState((folder / "plain").string(), counting), GitWorkingState{});
  EXPECT_EQ(calls, 1);

  initRepository(folder / "repo");
  auto unborn = GitWorkbench::workingState((folder / "repo").string());
  EXPECT_TRUE(unborn.unborn);
  EXPECT_FALSE(unborn.status.lastCommit);
  EXPECT_FALSE(unborn.detachedShortSha);
  EXPECT_FALSE(unborn.lastFetchedAt);
  EXPECT_EQ(unborn.status.repoRoot, (folder / "repo").string());

  commitFile(folder / "repo", "a.txt", "1", "first");
  commitFile(folder / "repo", "a.txt", "2", "second");
  git(folder / "repo", "checkout -q --detach HEAD~1");
  auto detached = GitWorkbench::workingState((folder / "repo").string());
  EXPECT_TRUE(detached.status.detached);
  EXPECT_EQ(detached.detachedShortSha, GitStatusReader::firstLine(git(folder / "repo", "rev-parse --short HEAD")));
  EXPECT_EQ(thrown<GitWorkbenchError>([&] {
              GitWorkbench::update((folder / "repo").string(), detached, GitUpdateStrategy::merge);
            })->message(),
            "HEAD is detached — check out a branch before updating");
  EXPECT_EQ(thrown<GitWorkbenchError>([&] { GitWorkbench::fetch((folder / "repo").string(), detached); })->errorCase,
            Case::noRemote);
}

TEST(GitWorkbenchTest, CommitOfNewFilesUndoesIntentToAddWhenTheHookRefuses) {
  TempFolder folder;
  const auto repo = folder / "repo";
  initRepository(repo);
  commitFile(repo, "a.txt", "1", "first");
  testsupport::writeScript(repo / ".git" / "hooks" / "pre-commit", "echo 'error: hook says no' >&2\nexit 1\n");
  writeText(repo / "new file.txt", "new");
  auto state = GitWorkbench::workingState(repo.string());
  auto failure = thrown<GitOpFailure>([&] {
    GitWorkbench::commit(repo.string(), {changeOf(state, "new file.txt")}, "add it", std::nullopt, true, false);
  });
  EXPECT_EQ(failure->message(), "git commit failed: error: hook says no");
  EXPECT_EQ(git(repo, "status --porcelain"), "?? \"new file.txt\"\n");

  fs::remove(repo / ".git" / "hooks" / "pre-commit");
  writeText(repo / "a.txt", "changed but not selected");
  GitWorkbench::commit(repo.string(), {changeOf(state, "new file.txt")}, "  add it  ", std::nullopt, false, false);
  EXPECT_EQ(git(repo, "log -1 --format=%B"), "  add it\n\n");
  EXPECT_EQ(git(repo, "status --porcelain"), " M a.txt\n");
  EXPECT_EQ(GitWorkbench::lastCommitMessage(repo.string()), "add it");

  // Amending with nothing selected and no message keeps the message and takes in nothing.
  GitWorkbench::commit(repo.string(), {}, " ", std::nullopt, false, true);
  EXPECT_EQ(git(repo, "status --porcelain"), " M a.txt\n");
  EXPECT_EQ(thrown<GitWorkbenchError>([&] {
              GitWorkbench::commit(repo.string(), {}, " ", std::nullopt, false, false);
            })->errorCase,
            Case::emptyMessage);
}

TEST(GitWorkbenchTest, MergeConflictNeedsMarkersRemovedBeforeTheWholeTreeCommits) {
  TempFolder folder;
  const auto repo = folder / "repo";
  initRepository(repo);
  commitFile(repo, "a.txt", "base\n", "base");
  git(repo, "switch -q -c other");
  commitFile(repo, "a.txt", "theirs\n", "theirs");
  git(repo, "switch -q main");
  commitFile(repo, "a.txt", "ours\n", "ours");
  EXPECT_THROW(git(repo, "merge -q other"), std::runtime_error);

  auto state = GitWorkbench::workingState(repo.string());
  ASSERT_EQ(state.operation, GitRepoOperation::merge);
  auto conflicted = changeOf(state, "a.txt");
  EXPECT_EQ(conflicted.kind, ChangeKind::conflicted);
  EXPECT_EQ(thrown<GitWorkbenchError>([&] {
              GitWorkbench::commit(repo.string(), {conflicted}, "merge", state.operation, false, false);
            })->errorCase,
            Case::partialCommitDuringOperation);
  EXPECT_EQ(thrown<GitWorkbenchError>([&] {
              GitWorkbench::commit(repo.string(), {conflicted}, "merge", state.operation, true, false);
            })->paths,
            std::vector<std::string>{"a.txt"});
  EXPECT_EQ(thrown<GitWorkbenchError>([&] { GitWorkbench::markResolved(repo.string(), {conflicted}); })->errorCase,
            Case::unresolvedMarkers);
  EXPECT_EQ(thrown<GitWorkbenchError>([&] { GitWorkbench::discard(repo.string(), {conflicted}); })->errorCase,
            Case::discardConflicted);

  writeText(repo / "a.txt", "resolved\n");
  GitWorkbench::markResolved(repo.string(), {conflicted});
  GitWorkbench::commit(repo.string(), {conflicted}, "merge other", state.operation, true, false);
  EXPECT_FALSE(GitWorkbench::workingState(repo.string()).operation);
  EXPECT_EQ(git(repo, "log -1 --format=%P").find(' ') != std::string::npos, true);  // two parents
}

TEST(GitWorkbenchTest, PushSetsTheUpstreamOnceThenPushes) {
  TempFolder folder;
  git(folder.path(), "init -q --bare -b main remote.git");
  const auto repo = folder / "repo";
  initRepository(repo);
  EXPECT_EQ(thrown<GitWorkbenchError>([&] {
              GitWorkbench::push(repo.string(), GitWorkbench::workingState(repo.string()));
            })->errorCase,
            Case::noCommits);
  commitFile(repo, "a.txt", "1", "first");
  EXPECT_EQ(thrown<GitWorkbenchError>([&] {
              GitWorkbench::push(repo.string(), GitWorkbench::workingState(repo.string()));
            })->errorCase,
            Case::noRemote);
  git(repo, "remote add upstream ../remote.git");
  GitWorkbench::push(repo.string(), GitWorkbench::workingState(repo.string()));
  auto state = GitWorkbench::workingState(repo.string());
  EXPECT_EQ(state.upstream, "upstream/main");
  EXPECT_TRUE(state.status.hasUpstream);

  commitFile(repo, "a.txt", "2", "second");
  auto outcome = GitWorkbench::push(repo.string(), GitWorkbench::workingState(repo.string()));
  EXPECT_NE(outcome.find("main -> main"), std::string::npos) << outcome;
  EXPECT_EQ(git(folder / "remote.git", "log -1 --format=%s main"), "second\n");

  GitWorkbench::fetch(repo.string(), state);
  EXPECT_TRUE(GitWorkbench::workingState(repo.string()).lastFetchedAt);
}

TEST(GitWorkbenchTest, DiscardUnstagesRestoresAndTrashesNewFiles) {
  TempFolder folder;
  const auto repo = folder / "repo";
  initRepository(repo);
  commitFile(repo, "kept.txt", "original\n", "first");
  commitFile(repo, "old.txt", "old\n", "second");
  writeText(repo / "kept.txt", "staged\n");
  git(repo, "add kept.txt");
  writeText(repo / "kept.txt", "and more\n");
  writeText(repo / "staged new.txt", "new");
  git(repo, "add 'staged new.txt'");
  writeText(repo / "untracked.txt", "u");
  git(repo, "mv old.txt renamed.txt");

  auto state = GitWorkbench::workingState(repo.string());
  const auto trash = folder / "trash";
  GitWorkbench::discard(repo.string(), state.changes, depsTrashingInto(trash));
  EXPECT_EQ(git(repo, "status --porcelain"), "");
  EXPECT_EQ(readText(repo / "kept.txt"), "original\n");
  EXPECT_EQ(readText(repo / "old.txt"), "old\n");
  EXPECT_TRUE(fs::exists(trash / "staged new.txt"));
  EXPECT_TRUE(fs::exists(trash / "untracked.txt"));
  EXPECT_TRUE(fs::exists(trash / "renamed.txt"));
}

TEST(GitWorkbenchTest, BranchesDiffsAndShowTakeNamesAsData) {
  TempFolder folder;
  const auto repo = folder / "repo";
  initRepository(repo);
  writeText(repo / "a.txt", "staged\n");
  git(repo, "add a.txt");
  writeText(repo / "a.txt", "staged\nunstaged\n");
  auto unbornDiff = GitWorkbench::diff(repo.string(), changeOf(GitWorkbench::workingState(repo.string()), "a.txt"));
  EXPECT_NE(unbornDiff.text.find("+staged"), std::string::npos);
  EXPECT_NE(unbornDiff.text.find("+unstaged"), std::string::npos);
  EXPECT_LT(unbornDiff.text.find("+staged"), unbornDiff.text.find("+unstaged"));
  git(repo, "add a.txt");
  git(repo, "commit -q -m first");

  auto invalid = thrown<GitOpFailure>([&] { GitWorkbench::createBranch(repo.string(), "bad..name"); });
  EXPECT_EQ(invalid->operation, "branch");
  EXPECT_EQ(thrown<GitOpFailure>([&] { GitWorkbench::createBranch(repo.string(), "-x"); })->operation, "branch");
  EXPECT_EQ(GitWorkbench::workingState(repo.string()).status.branch, "main");
  GitWorkbench::createBranch(repo.string(), "feature");
  GitWorkbench::switchBranch(repo.string(), "main");
  GitWorkbench::deleteBranch(repo.string(), "feature");
  EXPECT_EQ(GitWorkbench::branches(repo.string()).size(), 1u);

  // An id that looks like an option is a revision git does not know; no file is written.
  auto failure = thrown<GitOpFailure>([&] { GitWorkbench::showCommit(repo.string(), "--output=" + (folder / "x").string()); });
  EXPECT_EQ(failure->operation, "show");
  EXPECT_FALSE(fs::exists(folder / "x"));
  EXPECT_NE(GitWorkbench::showCommit(repo.string(), "HEAD").find("first"), std::string::npos);

  writeText(repo / "big.txt", std::string(500'000, 'x') + "\n");
  auto big = GitWorkbench::diff(repo.string(), GitFileChange{"big.txt", {}, ChangeKind::untracked, false, false, true, false, {}});
  EXPECT_TRUE(big.truncated);
  EXPECT_EQ(big.text.size(), GitWorkbench::diffCharacterCap);
  EXPECT_TRUE(GitWorkbench::diff(repo.string(), GitFileChange{"dir/", {}, ChangeKind::untracked, false, false, true, false, {}})
                  .isDirectory);
  auto log = GitWorkbench::log(repo.string(), 5);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].subject, "first");
  EXPECT_EQ(log[0].refs, std::vector<std::string>{"HEAD -> main"});
}

}  // namespace
}  // namespace tw
