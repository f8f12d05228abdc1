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
