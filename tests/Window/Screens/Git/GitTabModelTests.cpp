// The Git tab's model over real repositories made by the test, with a bare remote for push.
#include <gtest/gtest.h>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Window/Screens/Git/GitTabModel.hpp"
#include "tests/Window/WindowFixture.hpp"
#include "tests/support/TestGitRepo.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using testsupport::commitFile;
using testsupport::git;

class GitTabModelTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open(false);
    repo_ = home_ / "projects" / "alpha";
    testsupport::initRepository(repo_);
    commitFile(repo_, "README.md", "hello\n", "first");
  }

  std::unique_ptr<GitTabModel> model(const std::filesystem::path& folder) {
    return std::make_unique<GitTabModel>(services_, "alpha", folder.string());
  }

  static void refreshed(GitTabModel& model) {
    bool done = false;
    model.refresh([&] { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
  }

  static bool operate(GitTabModel&, const std::function<bool(GitTabModel::Done)>& start) {
    std::optional<bool> result;
    EXPECT_TRUE(start([&](bool ok) { result = ok; }));
    EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
    return result.value_or(false);
  }

  std::filesystem::path repo_;
};

TEST_F(GitTabModelTest, NotARepositoryEndsLoadingAndLeavesLogAndBranchesEmpty) {
  const auto folder = home_ / "plain";
  std::filesystem::create_directories(folder);
  auto tab = model(folder);
  refreshed(*tab);
  ASSERT_TRUE(tab->state());
  EXPECT_EQ(tab->state()->status.state, GitStatus::State::notARepo);
  EXPECT_FALSE(tab->loading());
  EXPECT_FALSE(tab->refreshing());
  EXPECT_TRUE(tab->history().empty());
  EXPECT_TRUE(tab->branches().empty());
  EXPECT_EQ(tab->headLabel(), "—");
}

TEST_F(GitTabModelTest, RefreshReadsChangesLogBranchesAndSelectsTheFirstChangeWithItsDiff) {
  writeFile(repo_ / "README.md", "hello\nworld\n");
  writeFile(repo_ / "new.txt", "x\n");
  auto tab = model(repo_);
  refreshed(*tab);
  EXPECT_EQ(tab->headLabel(), "main");
  EXPECT_EQ(tab->state()->changes.size(), 2u);
  ASSERT_EQ(tab->history().size(), 1u);
  EXPECT_TRUE(tab->historyExhausted());
  ASSERT_FALSE(tab->branches().empty());
  EXPECT_EQ(tab->branches().front().name, "main");
  ASSERT_TRUE(tab->selectedPath());
  EXPECT_EQ(*tab->selectedPath(), tab->state()->changes.front().path);
  ASSERT_TRUE(tab->diff());
  EXPECT_FALSE(tab->diffLoading());
  EXPECT_NE(tab->diffAttributed().value, nullptr);
}

TEST_F(GitTabModelTest, CommitOfIncludedFilesClearsMessageAndMovesSelection) {
  writeFile(repo_ / "a.txt", "a\n");
  writeFile(repo_ / "b.txt", "b\n");
  auto tab = model(repo_);
  refreshed(*tab);
  tab->toggleIncluded("b.txt");
  tab->setCommitMessage("add a");
  ASSERT_TRUE(tab->canCommit());
  EXPECT_TRUE(operate(*tab, [&](auto done) { return tab->commit(done); }));
  EXPECT_EQ(tab->commitMessage(), "");
  EXPECT_FALSE(tab->opLabel());
  ASSERT_EQ(tab->state()->changes.size(), 1u);
  EXPECT_EQ(tab->state()->changes.front().path, "b.txt");
  EXPECT_EQ(*tab->selectedPath(), "b.txt");
  EXPECT_TRUE(tab->excludedPaths().contains("b.txt"));
  EXPECT_EQ(tab->history().front().subject, "add a");
  EXPECT_EQ(toasts_->toasts().back().title, "Committed 1 file");
  EXPECT_TRUE(services_->gitActivities().empty());
}

TEST_F(GitTabModelTest, ASecondOperationIsRefusedWithoutTouchingTheFirst) {
  auto tab = model(repo_);
  refreshed(*tab);
  std::optional<bool> first;
  ASSERT_TRUE(tab->createBranch("feature", [&](bool ok) { first = ok; }));
  EXPECT_EQ(tab->opLabel(), std::optional<std::string>("branch"));
  const auto toastsBefore = toasts_->toasts().size();
  EXPECT_FALSE(tab->deleteBranch("main"));
  EXPECT_FALSE(tab->lastError());
  ASSERT_TRUE(pumpUntil([&] { return first.has_value(); }));
  EXPECT_TRUE(*first);
  EXPECT_EQ(toasts_->toasts().size(), toastsBefore + 1);
  EXPECT_EQ(tab->headLabel(), "feature");
}

TEST_F(GitTabModelTest, FailedOperationSetsTheErrorBannerAndToastAndLeavesNoBusyState) {
  auto tab = model(repo_);
  refreshed(*tab);
  // No remote: the back end refuses before git runs, the same text in both places.
  EXPECT_FALSE(operate(*tab, [&](auto done) { return tab->push(done); }));
  ASSERT_TRUE(tab->lastError());
  EXPECT_NE(tab->lastError()->find("No git remote"), std::string::npos);
  EXPECT_EQ(toasts_->toasts().back().title, *tab->lastError());
  EXPECT_EQ(toasts_->toasts().back().detail, std::optional<std::string>("git push · alpha"));
  EXPECT_FALSE(tab->opLabel());
  // A git failure: the banner shows git's own output.
  EXPECT_FALSE(operate(*tab, [&](auto done) { return tab->createBranch("bad..name", done); }));
  ASSERT_TRUE(tab->lastError());
  EXPECT_NE(toasts_->toasts().back().title.find("git"), std::string::npos);
  tab->dismissError();
  EXPECT_FALSE(tab->lastError());
}

TEST_F(GitTabModelTest, PushAndFetchAgainstABareRemote) {
  const auto remote = home_ / "remote.git";
  std::filesystem::create_directories(remote);
  git(remote, "init -q --bare -b main");
  git(repo_, "remote add origin '" + remote.string() + "'");
  auto tab = model(repo_);
  refreshed(*tab);
  EXPECT_TRUE(operate(*tab, [&](auto done) { return tab->push(done); }));
  EXPECT_EQ(git(remote, "rev-parse main"), git(repo_, "rev-parse HEAD"));
  EXPECT_TRUE(tab->state()->upstream.has_value());
  EXPECT_TRUE(operate(*tab, [&](auto done) { return tab->fetch(done); }));
  EXPECT_FALSE(tab->lastError());
}

TEST_F(GitTabModelTest, RefreshOvertakenByAnOperationIsDropped) {
  auto tab = model(repo_);
  refreshed(*tab);
  writeFile(repo_ / "late.txt", "x\n");
  // A poll refresh starts, then an operation finishes before its result comes back.
  bool pollDone = false;
  tab->refresh([&] { pollDone = true; });
  const auto generation = tab->stateGeneration();
  EXPECT_TRUE(operate(*tab, [&](auto done) { return tab->createBranch("other", done); }));
  ASSERT_TRUE(pumpUntil([&] { return pollDone; }));
  EXPECT_GT(tab->stateGeneration(), generation);
  EXPECT_EQ(tab->headLabel(), "other");
  EXPECT_EQ(tab->state()->changes.size(), 1u);
}

TEST_F(GitTabModelTest, TwoTabsOnOneRepositoryRunOneAfterAnother) {
  auto first = model(repo_);
  auto second = std::make_unique<GitTabModel>(services_, "beta", repo_.string());
  refreshed(*first);
  refreshed(*second);
  std::optional<bool> a, b;
  ASSERT_TRUE(first->createBranch("one", [&](bool ok) { a = ok; }));
  ASSERT_TRUE(second->createBranch("two", [&](bool ok) { b = ok; }));
  ASSERT_TRUE(pumpUntil([&] { return a && b; }));
  EXPECT_TRUE(*a);
  EXPECT_TRUE(*b);
  EXPECT_NE(git(repo_, "branch --list one"), "");
  EXPECT_NE(git(repo_, "branch --list two"), "");
  EXPECT_TRUE(services_->gitActivities().empty());
}

TEST_F(GitTabModelTest, DiscardRestoresTrackedFilesAndMentionsTheTrashOnlyWhenUsed) {
  writeFile(repo_ / "README.md", "changed\n");
  auto tab = model(repo_);
  refreshed(*tab);
  EXPECT_TRUE(operate(*tab, [&](auto done) { return tab->discard(tab->state()->changes, done); }));
  EXPECT_EQ(toasts_->toasts().back().title, "Discarded 1 change");
  EXPECT_FALSE(toasts_->toasts().back().detail);
  EXPECT_TRUE(tab->state()->changes.empty());
  EXPECT_FALSE(tab->selectedPath());
  EXPECT_FALSE(tab->diff());
}

TEST_F(GitTabModelTest, InitializeTurnsAPlainFolderIntoARepositoryOnMain) {
  const auto folder = home_ / "fresh";
  std::filesystem::create_directories(folder);
  auto tab = model(folder);
  refreshed(*tab);
  EXPECT_TRUE(operate(*tab, [&](auto done) { return tab->initRepository(done); }));
  EXPECT_EQ(tab->state()->status.state, GitStatus::State::ok);
  EXPECT_EQ(tab->headLabel(), "main");
  EXPECT_EQ(toasts_->toasts().back().detail, std::optional<std::string>("on branch main"));
}

TEST_F(GitTabModelTest, ConcludingAMergeRefusesWhenAPathAppearedSinceItWasShown) {
  git(repo_, "switch -q -c side");
  commitFile(repo_, "README.md", "side\n", "side");
  git(repo_, "switch -q main");
  commitFile(repo_, "README.md", "main\n", "main");
  EXPECT_THROW(git(repo_, "merge side"), std::runtime_error);
  writeFile(repo_ / "README.md", "resolved\n");
  git(repo_, "add README.md");
  auto tab = model(repo_);
  refreshed(*tab);
  ASSERT_TRUE(tab->state()->operation);
  writeFile(repo_ / ".env", "SECRET=1\n");
  tab->setCommitMessage("merge side");
  EXPECT_FALSE(operate(*tab, [&](auto done) { return tab->commit(done); }));
  EXPECT_EQ(git(repo_, "ls-files .env"), "");
  ASSERT_TRUE(tab->lastError());
}

TEST_F(GitTabModelTest, PollRefreshesOnlyWhileVisibleAndIdle) {
  auto tab = model(repo_);
  refreshed(*tab);
  AppVisibility::shared().setVisible(false);
  tab->pollOnce();
  EXPECT_FALSE(tab->refreshing());
  AppVisibility::shared().setVisible(true);
  std::optional<bool> created;
  ASSERT_TRUE(tab->createBranch("busy", [&](bool ok) { created = ok; }));
  tab->pollOnce();  // an operation runs: the poll keeps out of its way
  EXPECT_FALSE(tab->refreshing());
  ASSERT_TRUE(pumpUntil([&] { return created.has_value(); }));
  tab->pollOnce();
  EXPECT_TRUE(tab->refreshing());
  ASSERT_TRUE(pumpUntil([&] { return !tab->refreshing(); }));
}

TEST(GitTabModelParse, ClassifiesDiffLines) {
  const auto lines = GitTabModel::parseDiffLines(
      "diff --git a/x b/x\nindex 1..2\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-old\n+new\n same\n\\ No newline at end of file");
  const std::vector<DiffLineKind> kinds{DiffLineKind::meta,    DiffLineKind::meta,     DiffLineKind::meta,
                                        DiffLineKind::meta,    DiffLineKind::hunk,     DiffLineKind::removal,
                                        DiffLineKind::addition, DiffLineKind::context, DiffLineKind::meta};
  ASSERT_EQ(lines.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(lines[i].kind, kinds[i]) << lines[i].text;
}

}  // namespace
}  // namespace tw
