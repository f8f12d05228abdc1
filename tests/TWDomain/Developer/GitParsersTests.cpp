#include <gtest/gtest.h>

#include <set>

#include "TWDomain/Developer/GitWorkbench.hpp"

namespace tw {
namespace {

using ChangeKind = GitFileChange::Kind;
using Porcelain = GitWorkbench::PorcelainV2;

std::string records(std::initializer_list<std::string> parts) {
  std::string joined;
  for (const auto& part : parts) joined += part + std::string(1, '\0');
  return joined;
}

std::string ordinary(const std::string& xy, const std::string& path, const std::string& submodule = "N...") {
  return "1 " + xy + " " + submodule + " 100644 100644 100644 abc abc " + path;
}

TEST(GitPorcelainTest, ReadsHeaders) {
  auto status = Porcelain::parse(records({"# branch.oid (initial)", "# branch.head main", "# branch.ab +x -1"}));
  EXPECT_TRUE(status.unborn);
  EXPECT_EQ(status.branch, "main");
  EXPECT_EQ(status.ahead, 0);
  EXPECT_EQ(status.behind, 1);
  auto detached = Porcelain::parse(records({"# branch.oid 123", "# branch.head (detached)", "# branch.upstream origin/main",
                                            "# branch.ab +3 -1"}));
  EXPECT_TRUE(detached.detached);
  EXPECT_FALSE(detached.branch);
  EXPECT_FALSE(detached.unborn);
  EXPECT_EQ(detached.upstream, "origin/main");
  EXPECT_EQ(detached.ahead, 3);
  EXPECT_EQ(detached.behind, 1);
}

TEST(GitPorcelainTest, EntryKindsAndFlags) {
  struct Case {
    std::string xy;
    ChangeKind kind;
    bool staged, unstaged, notInHead;
  };
  for (const auto& c : std::vector<Case>{{".M", ChangeKind::modified, false, true, false},
                                         {"A.", ChangeKind::added, true, false, true},
                                         {".A", ChangeKind::added, false, true, true},
                                         {"D.", ChangeKind::deleted, true, false, false},
                                         {".D", ChangeKind::deleted, false, true, false},
                                         {"AD", ChangeKind::deleted, true, true, true},
                                         {".T", ChangeKind::typeChanged, false, true, false}}) {
    auto status = Porcelain::parse(records({ordinary(c.xy, "a file.txt")}));
    ASSERT_EQ(status.changes.size(), 1u) << c.xy;
    const auto& change = status.changes[0];
    EXPECT_EQ(change.path, "a file.txt");
    EXPECT_EQ(change.kind, c.kind) << c.xy;
    EXPECT_EQ(change.staged, c.staged) << c.xy;
    EXPECT_EQ(change.unstaged, c.unstaged) << c.xy;
    EXPECT_EQ(change.notInHead, c.notInHead) << c.xy;
  }
}

TEST(GitPorcelainTest, RenamesConflictsUntrackedAndCounts) {
  auto status = Porcelain::parse(records({
      "2 RM N... 100644 100644 100644 abc abc R100 new name.txt", "old name.txt",
      ordinary("MM", "both.txt", "SC.."),
      "u UU N... 100644 100644 100644 100644 a b c conflict file.txt",
      "u AU N... 100644 100644 100644 100644 a b c ours.txt",
      "? untracked dir/",
      "? both.txt",  // already listed as tracked
      "! ignored.txt",
      "1 M. too few fields",
  }));
  ASSERT_EQ(status.changes.size(), 5u);
  EXPECT_EQ(status.changes[0].path, "both.txt");
  EXPECT_TRUE(status.changes[0].isSubmodule);
  EXPECT_EQ(status.changes[1].path, "conflict file.txt");
  EXPECT_EQ(status.changes[1].kind, ChangeKind::conflicted);
  EXPECT_EQ(status.changes[1].conflictDetail, "both modified");
  EXPECT_TRUE(status.changes[1].staged && status.changes[1].unstaged);
  EXPECT_EQ(status.changes[2].path, "new name.txt");
  EXPECT_EQ(status.changes[2].kind, ChangeKind::renamed);
  EXPECT_EQ(status.changes[2].origPath, "old name.txt");
  EXPECT_TRUE(status.changes[2].staged && status.changes[2].unstaged);
  EXPECT_EQ(status.changes[3].conflictDetail, "added by us");
  EXPECT_EQ(status.changes[4].path, "untracked dir/");
  EXPECT_EQ(status.changes[4].kind, ChangeKind::untracked);
  EXPECT_EQ(status.counts, (Porcelain::Counts{4, 4, 1, 5}));

  auto lastRename = Porcelain::parse(records({"2 R. N... 100644 100644 100644 abc abc R100 moved.txt"}));
  ASSERT_EQ(lastRename.changes.size(), 1u);
  EXPECT_FALSE(lastRename.changes[0].origPath);
}

TEST(GitParsersTest, LogRecordsBranchesAndOutcome) {
  auto entry = GitLogEntry::fromRecord("f00\x1f" "f0\x1f" "Ann\x1f" "not a date\x1fsubject\x1fHEAD -> main, origin/main, tag: v1");
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->date);
  EXPECT_EQ(entry->refs, (std::vector<std::string>{"HEAD -> main", "origin/main", "tag: v1"}));
  EXPECT_FALSE(GitLogEntry::fromRecord("f00\x1f" "f0\x1f" "Ann\x1f" "d\x1fsubject"));
  EXPECT_FALSE(GitLogEntry::fromRecord("f00\x1f" "f0\x1f" "Ann\x1f" "d\x1fs\x1fr\x1f" "extra"));

  GitWorkbench::Deps deps;
  deps.run = [](const std::string&, const std::vector<std::string>& arguments, double, std::size_t) {
    if (arguments.back() == "refs/heads") return GitStatusReader::Run{0, "main\x1f*\x1forigin/main\nfeature/x\x1f \x1f\n", ""};
    return GitStatusReader::Run{0, "origin\norigin/main\norigin/HEAD\n", ""};
  };
  auto branches = GitWorkbench::branches("/repo", deps);
  ASSERT_EQ(branches.size(), 4u);
  EXPECT_EQ(branches[0], (GitBranch{"main", true, false, "origin/main"}));
  EXPECT_EQ(branches[1], (GitBranch{"feature/x", false, false, std::nullopt}));
  EXPECT_EQ(branches[1].localName(), "feature/x");
  EXPECT_EQ(branches[2].name, "origin/main");
  EXPECT_EQ(branches[3].name, "origin/HEAD");
  EXPECT_NE(branches[0].id(), (GitBranch{"main", false, true, std::nullopt}).id());
  EXPECT_EQ((GitBranch{"origin/team/x", false, true, std::nullopt}).localName(), "team/x");

  EXPECT_EQ(GitWorkbench::outcomeLine("", "Counting objects\n  main -> main  \n\n"), "main -> main");
  EXPECT_EQ(GitWorkbench::outcomeLine("done\n", "progress"), "done");
  EXPECT_EQ(GitWorkbench::outcomeLine(" \n", ""), "");
}

TEST(GitParsersTest, ConflictMarkersAndOperationInProgress) {
  EXPECT_TRUE(GitWorkbench::hasConflictMarkers("a\r\n<<<<<<< HEAD\nb"));
  EXPECT_TRUE(GitWorkbench::hasConflictMarkers("a\u2028>>>>>>>"));
  EXPECT_FALSE(GitWorkbench::hasConflictMarkers("<<<<<<<x\n=======\n"));
  EXPECT_FALSE(GitWorkbench::hasConflictMarkers(" <<<<<<< indented"));

  auto existing = [](std::set<std::string> names) {
    return [names](const std::string& path) { return names.count(path) > 0; };
  };
  EXPECT_EQ(GitWorkbench::operationInProgress("/g", existing({"/g/MERGE_HEAD", "/g/rebase-apply"})),
            GitRepoOperation::rebase);
  EXPECT_EQ(GitWorkbench::operationInProgress("/g", existing({"/g/CHERRY_PICK_HEAD"})), GitRepoOperation::cherryPick);
  EXPECT_EQ(GitWorkbench::operationInProgress("/g", existing({"/g/REVERT_HEAD"})), GitRepoOperation::revert);
  EXPECT_FALSE(GitWorkbench::operationInProgress("/g", existing({})));
}

TEST(GitModelTest, FailureAndRefusalMessages) {
  EXPECT_EQ(GitOpFailure("fetch", 124, "error: x", true).message(), "git fetch timed out");
  EXPECT_EQ(GitOpFailure("push", 1, "hint: a\nhint: b\n  error: failed to push\nfatal: late", false).message(),
            "git push failed: error: failed to push");
  EXPECT_EQ(GitOpFailure("pull", 1, "\n  some text\nmore", false).message(), "git pull failed: some text");
  EXPECT_EQ(GitOpFailure("add", 128, " \n ", false).message(), "git add failed: exit 128");
  EXPECT_EQ(GitOpFailure("add", 128, "hint\nFATAL: Caps", false).message(), "git add failed: FATAL: Caps");

  auto fromOutput = GitOpFailure::fromRun("commit", {1, "\n nothing to commit \n", "  \n"});
  EXPECT_EQ(fromOutput.detail, "nothing to commit");
  EXPECT_FALSE(fromOutput.timedOut);
  auto long_ = GitOpFailure::fromRun("diff", {124, "", std::string(2000, 'e')});
  EXPECT_EQ(long_.detail.size(), 1503u + 2);  // the ellipsis is three bytes
  EXPECT_TRUE(long_.timedOut);

  using Error = GitWorkbenchError;
  EXPECT_EQ(std::string(Error::unresolvedMarkers({"a", "b", "c", "d", "e"}).what()),
            "5 files still contain conflict markers: a, b, c (+2 more)");
  EXPECT_EQ(std::string(Error::unresolvedMarkers({"a"}).what()), "1 file still contain conflict markers: a");
  EXPECT_EQ(std::string(Error::detachedHead("pushing").what()), "HEAD is detached — check out a branch before pushing");
  EXPECT_EQ(std::string(Error::duringOperation(Error::Case::partialCommitDuringOperation, GitRepoOperation::cherryPick).what()),
            "git refuses a partial commit during a cherry-pick — select all files, or abort the cherry-pick");

  GitWorkingState state;
  state.remotes = {"upstream", "origin"};
  EXPECT_EQ(state.pushRemote(), "origin");
  state.remotes = {"upstream", "fork"};
  EXPECT_EQ(state.pushRemote(), "upstream");
  state.remotes.clear();
  EXPECT_FALSE(state.pushRemote());
}

}  // namespace
}  // namespace tw
