#include <gtest/gtest.h>
#include <unistd.h>

#include "TWDomain/Developer/GitStatus.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/TestGitRepo.hpp"

namespace tw {
namespace {

using testsupport::commitFile;
using testsupport::git;
using testsupport::initRepository;
using testsupport::TempFolder;
using testsupport::writeText;

TEST(GitStatusParsingTest, CountsPorcelainLines) {
  const std::string five = "M  staged.txt\n M unstaged.txt\nMM both.txt\n?? new.txt\nA  added.txt\n";
  EXPECT_EQ(GitStatusReader::countChanges(five), (GitStatusReader::ChangeCounts{3, 2, 1, 5}));
  EXPECT_EQ(GitStatusReader::countChanges("R  old -> new\n"), (GitStatusReader::ChangeCounts{1, 0, 0, 1}));
  EXPECT_EQ(GitStatusReader::countChanges("UU both\nx\n\n"), (GitStatusReader::ChangeCounts{1, 1, 0, 1}));
}

TEST(GitStatusParsingTest, AheadBehindAndFirstLine) {
  EXPECT_EQ(GitStatusReader::parseAheadBehind("7\t0\n"), std::make_pair(7, 0));
  EXPECT_EQ(GitStatusReader::parseAheadBehind("3"), std::make_pair(0, 0));
  EXPECT_EQ(GitStatusReader::parseAheadBehind("x 1"), std::make_pair(0, 0));
  EXPECT_EQ(GitStatusReader::parseAheadBehind("1 2 3"), std::make_pair(0, 0));
  EXPECT_EQ(GitStatusReader::firstLine("\n\n  fatal: no \t\nnext"), "fatal: no");
  EXPECT_EQ(GitStatusReader::firstLine("   \nlater"), "");
  EXPECT_EQ(GitStatusReader::firstLine(""), "");
}

TEST(GitStatusParsingTest, LastCommitNeedsFourPartsAndAnId) {
  auto commit = GitStatusReader::parseLastCommit("abc1234\x1f" "Ann\x1f" "2024-05-01T12:00:00+02:00\x1f subject \n");
  ASSERT_TRUE(commit);
  EXPECT_EQ(commit->subject, " subject ");
  ASSERT_TRUE(commit->date);
  EXPECT_EQ(ISODate::plain(*commit->date), "2024-05-01T10:00:00Z");
  EXPECT_FALSE(GitStatusReader::parseLastCommit("\x1f" "Ann\x1f" "2024\x1fsubject"));
  EXPECT_FALSE(GitStatusReader::parseLastCommit("abc\x1f" "Ann\x1f" "2024\x1fsub\x1fject"));
  auto undated = GitStatusReader::parseLastCommit("abc\x1f" "Ann\x1f" "yesterday\x1fsubject");
  ASSERT_TRUE(undated);
  EXPECT_FALSE(undated->date);
}

TEST(GitStatusParsingTest, StatusV2CountsAsPorcelainV1AndReadsTheBranch) {
  const std::string v2 =
      "# branch.oid 0123456789abcdef0123456789abcdef01234567\n"
      "# branch.head feature/x\n"
      "# branch.upstream origin/feature/x\n"
      "# branch.ab +3 -1\n"
      "1 M. N... 100644 100644 100644 aaa aaa staged.txt\n"
      "1 .M N... 100644 100644 100644 aaa aaa unstaged.txt\n"
      "1 MM N... 100644 100644 100644 aaa aaa both.txt\n"
      "2 R. N... 100644 100644 100644 aaa aaa R100 new\told\n"
      "u UU N... 100644 100644 100644 100644 aaa bbb ccc conflict.txt\n"
      "? new file.txt\n";
  const auto status = GitStatusReader::parseStatusV2(v2);
  EXPECT_EQ(status.headCommit, "0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(status.branch, "feature/x");
  EXPECT_FALSE(status.detached);
  EXPECT_TRUE(status.hasUpstream);
  EXPECT_EQ(std::make_pair(status.ahead, status.behind), std::make_pair(3, 1));
  // The same changes as porcelain v1 prints them count the same.
  const std::string v1 = "M  staged.txt\n M unstaged.txt\nMM both.txt\nR  old -> new\nUU conflict.txt\n?? new file.txt\n";
  EXPECT_EQ(status.counts, GitStatusReader::countChanges(v1));

  // Unborn, detached, and an upstream git cannot compare with (gone) or a count it skipped.
  const auto unborn = GitStatusReader::parseStatusV2("# branch.oid (initial)\n# branch.head main\n");
  EXPECT_FALSE(unborn.headCommit);
  EXPECT_EQ(unborn.branch, "main");
  const auto detached = GitStatusReader::parseStatusV2("# branch.oid abc\n# branch.head (detached)\n");
  EXPECT_TRUE(detached.detached);
  EXPECT_FALSE(detached.branch);
  EXPECT_FALSE(GitStatusReader::parseStatusV2("# branch.head main\n# branch.upstream origin/main\n").hasUpstream);
  EXPECT_FALSE(GitStatusReader::parseStatusV2("# branch.head main\n# branch.ab +? -?\n").hasUpstream);
}

TEST(GitStatusParsingTest, TracedWorkTreeLeavesGitsOwnErrors) {
  // A submodule's own git child traces its set-up too, after the repository's.
  std::string standardError =
      "setup: git_dir: .git\nsetup: worktree: /home/a/my app \nsetup: cwd: /home/a\nfatal: index file corrupt\n"
      "setup: worktree: /home/a/my app /sub\n";
  EXPECT_EQ(GitStatusReader::takeTracedWorkTree(standardError), "/home/a/my app ");
  EXPECT_EQ(standardError, "fatal: index file corrupt\n");

  std::string quoted = "setup: worktree: \"/home/a/line\\nbreak\"\n";
  EXPECT_FALSE(GitStatusReader::takeTracedWorkTree(quoted));
  EXPECT_EQ(quoted, "");
  std::string none = "fatal: not a git repository (or any of the parent directories): .git\n";
  EXPECT_FALSE(GitStatusReader::takeTracedWorkTree(none));
  EXPECT_EQ(none, "fatal: not a git repository (or any of the parent directories): .git\n");
}

// Only a folder that git could not find a repository from skips git.
TEST(GitStatusReaderTest, FoldersNoRepositoryCanHoldSkipGit) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "plain" / "deep");
  EXPECT_FALSE(GitStatusReader::mayHoldRepository((folder / "plain" / "deep").string()));
  // git reports a missing folder or a file itself.
  EXPECT_TRUE(GitStatusReader::mayHoldRepository((folder / "missing").string()));
  writeText(folder / "file.txt", "x");
  EXPECT_TRUE(GitStatusReader::mayHoldRepository((folder / "file.txt").string()));
  EXPECT_NE(GitStatusReader::read((folder / "missing").string()).state, GitStatus::State::notARepo);

  // A ".git" file (a linked work tree) or a bare repository above the folder.
  std::filesystem::create_directories(folder / "linked" / "app");
  writeText(folder / "linked" / ".git", "gitdir: /nowhere\n");
  EXPECT_TRUE(GitStatusReader::mayHoldRepository((folder / "linked" / "app").string()));
  git(folder.path(), "init -q --bare -b main bare.git");
  std::filesystem::create_directories(folder / "bare.git" / "inside");
  EXPECT_TRUE(GitStatusReader::mayHoldRepository((folder / "bare.git" / "inside").string()));

  // A repository reached through a symbolic link, read from a folder inside it: git's own top level.
  initRepository(folder / "repo");
  commitFile(folder / "repo", "lib/a.txt", "a", "first");
  std::filesystem::create_directory_symlink(folder / "repo", folder / "link");
  EXPECT_TRUE(GitStatusReader::mayHoldRepository((folder / "link" / "lib").string()));
  const auto status = GitStatusReader::read((folder / "link" / "lib").string());
  EXPECT_EQ(status.state, GitStatus::State::ok);
  EXPECT_EQ(status.repoRoot, (folder / "repo").string());
  ASSERT_TRUE(status.lastCommit);
  EXPECT_EQ(status.lastCommit->subject, "first");
}

TEST(GitStatusReaderTest, FolderOutsideRepositoryAndUnbornBranch) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "plain");
  EXPECT_EQ(GitStatusReader::read((folder / "plain").string()), GitStatus::notARepo());

  initRepository(folder / "repo");
  writeText(folder / "repo" / "a.txt", "a");
  auto status = GitStatusReader::read((folder / "repo").string());
  EXPECT_EQ(status.state, GitStatus::State::ok);
  EXPECT_EQ(status.repoRoot, (folder / "repo").string());
  EXPECT_EQ(status.branch, "main");
  EXPECT_FALSE(status.detached);
  EXPECT_FALSE(status.lastCommit);
  EXPECT_FALSE(status.hasUpstream);
  EXPECT_EQ(status.untracked, 1);
  EXPECT_EQ(status.dirtyCount, 1);
}

TEST(GitStatusReaderTest, UpstreamDistanceDetachedHeadAndLastCommit) {
  TempFolder folder;
  git(folder.path(), "init -q --bare -b main remote.git");
  initRepository(folder / "work");
  commitFile(folder / "work", "a.txt", "1", "first");
  git(folder / "work", "remote add origin ../remote.git");
  git(folder / "work", "push -q -u origin main");
  commitFile(folder / "work", "a.txt", "2", "second");
  commitFile(folder / "work", "a.txt", "3", "third");
  git(folder / "work", "push -q origin main");
  git(folder / "work", "reset -q --hard HEAD~2");
  commitFile(folder / "work", "b.txt", "b", "local only");

  auto status = GitStatusReader::read((folder / "work").string());
  EXPECT_TRUE(status.hasUpstream);
  EXPECT_EQ(status.ahead, 1);
  EXPECT_EQ(status.behind, 2);
  ASSERT_TRUE(status.lastCommit);
  EXPECT_EQ(status.lastCommit->subject, "local only");
  EXPECT_EQ(status.lastCommit->author, "Tester");
  EXPECT_TRUE(status.isClean());

  // A new head is read anew; an upstream branch that is gone compares with nothing.
  commitFile(folder / "work", "c.txt", "c", "next");
  git(folder / "work", "update-ref -d refs/remotes/origin/main");
  auto gone = GitStatusReader::read((folder / "work").string());
  EXPECT_FALSE(gone.hasUpstream);
  ASSERT_TRUE(gone.lastCommit);
  EXPECT_EQ(gone.lastCommit->subject, "next");

  git(folder / "work", "checkout -q --detach HEAD~1");
  auto detached = GitStatusReader::read((folder / "work").string());
  EXPECT_EQ(detached.state, GitStatus::State::ok);
  EXPECT_FALSE(detached.branch);
  EXPECT_TRUE(detached.detached);
  EXPECT_FALSE(detached.hasUpstream);
}

// Exit status 128 for a repository git refuses (owned by another user) is not "no repository".
TEST(GitStatusReaderTest, RefusedRepositoryIsUnavailableNotAbsent) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the repository to another user";
  TempFolder folder;
  initRepository(folder / "repo");
  ASSERT_EQ(::chown((folder / "repo").c_str(), 65534, 65534), 0);
  testsupport::ScopedEnv home("HOME", folder.str());  // no global safe.directory
  auto status = GitStatusReader::read((folder / "repo").string());
  EXPECT_EQ(status.state, GitStatus::State::unavailable);
  EXPECT_NE(status.unavailableReason.find("dubious ownership"), std::string::npos) << status.unavailableReason;
}

TEST(GitStatusReaderTest, ExecuteReportsStartFailureTimeOutAndOwnSession) {
  TempFolder folder;
  auto missing = GitStatusReader::execute((folder / "no-git").string(), {}, {}, 5);
  EXPECT_EQ(missing.rc, 127);
  EXPECT_NE(missing.stderrText.find("no-git"), std::string::npos);

  auto hang = testsupport::writeScript(folder / "hang", "printf 'partial' >&2\nexec sleep 30\n");
  auto timedOut = GitStatusReader::execute(hang.string(), {}, {}, 1.5);
  EXPECT_EQ(timedOut.rc, 124);
  EXPECT_EQ(timedOut.stderrText, "partial\ngit timed out after 1s");

  // No controlling terminal, so ssh or git can never prompt on one.
  auto session = testsupport::writeScript(folder / "session", "test \"$(ps -o sid= -p $$ | tr -d ' ')\" = \"$$\"\n");
  EXPECT_EQ(GitStatusReader::execute(session.string(), {}, {{"PATH", "/usr/bin:/bin"}}, 10).rc, 0);
}

}  // namespace
}  // namespace tw
