// The Git tab's model over real repositories made by the test, with a bare remote for push.
#include <QImage>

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
  const auto toastsBefore = postedToasts().size();
  EXPECT_FALSE(tab->deleteBranch("main"));
  EXPECT_FALSE(tab->lastError());
  ASSERT_TRUE(pumpUntil([&] { return first.has_value(); }));
  EXPECT_TRUE(*first);
  EXPECT_EQ(postedToasts().size(), toastsBefore + 1);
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

// A PNG of the given size written where git sees it.
void writePng(const std::filesystem::path& path, int width, int height) {
  std::filesystem::create_directories(path.parent_path());
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

TEST_F(GitTabModelTest, ABinaryImageGetsItsWorkingTreePreviewAndADeletedOneNone) {
  writePng(repo_ / "assets" / "icon.png", 4, 4);
  writePng(repo_ / "gone.png", 2, 2);
  git(repo_, "add -A");
  git(repo_, "commit -q -m images");
  writePng(repo_ / "assets" / "icon.png", 12, 8);
  std::filesystem::remove(repo_ / "gone.png");
  auto tab = model(repo_);
  refreshed(*tab);

  bool loaded = false;
  tab->setSelectedPath("assets/icon.png");
  tab->loadDiff([&] { loaded = true; });
  ASSERT_TRUE(pumpUntil([&] { return loaded; }));
  ASSERT_TRUE(tab->diff());
  EXPECT_TRUE(tab->diff()->isBinary);
  ASSERT_TRUE(tab->binaryPreviewImage());
  EXPECT_EQ(tab->binaryPreviewImage()->size(), QSize(12, 8));

  loaded = false;
  tab->setSelectedPath("gone.png");
  tab->loadDiff([&] { loaded = true; });
  ASSERT_TRUE(pumpUntil([&] { return loaded; }));
  ASSERT_TRUE(tab->diff());
  EXPECT_FALSE(tab->binaryPreviewImage());
}

TEST_F(GitTabModelTest, AHugeDiffArrivesCutAndMarkedTruncated) {
  std::string big;
  for (int line = 0; line < 30000; ++line) big += "line " + std::to_string(line) + " of a long generated file\n";
  writeFile(repo_ / "big.txt", big);
  auto tab = model(repo_);
  refreshed(*tab);
  ASSERT_TRUE(tab->diff());
  EXPECT_TRUE(tab->diff()->truncated);
  EXPECT_LE(tab->diff()->text.size(), 400000u);
}

TEST_F(GitTabModelTest, DiscardSkipsSubmoduleRowsAndSaysSo) {
  const auto library = home_ / "library";
  testsupport::initRepository(library);
  commitFile(library, "lib.txt", "v1\n", "lib");
  git(repo_, "-c protocol.file.allow=always submodule add -q '" + library.string() + "' vendor/lib");
  git(repo_, "commit -q -m 'add submodule'");
  git(repo_ / "vendor" / "lib", "config user.name Tester");
  git(repo_ / "vendor" / "lib", "config user.email tester@example.com");
  commitFile(repo_ / "vendor" / "lib", "lib.txt", "v2\n", "lib v2");  // moves the submodule pointer
  writeFile(repo_ / "README.md", "changed\n");
  auto tab = model(repo_);
  refreshed(*tab);
  ASSERT_EQ(tab->state()->changes.size(), 2u);
  std::vector<GitFileChange> submodules;
  for (const auto& change : tab->state()->changes) {
    if (change.isSubmodule) submodules.push_back(change);
  }
  ASSERT_EQ(submodules.size(), 1u);

  // Only the submodule: a warning, no git command, no error banner.
  const auto toastsBefore = postedToasts().size();
  EXPECT_FALSE(tab->discard(submodules));
  EXPECT_FALSE(tab->opLabel());
  EXPECT_FALSE(tab->lastError());
  ASSERT_EQ(postedToasts().size(), toastsBefore + 1);
  EXPECT_EQ(postedToasts().back().tone, ToastTone::warn);
  EXPECT_EQ(postedToasts().back().title, "Submodule changes can't be discarded here");

  // Both rows: the file is restored, the submodule left alone and counted as skipped.
  EXPECT_TRUE(operate(*tab, [&](auto done) { return tab->discard(tab->state()->changes, done); }));
  EXPECT_EQ(toasts_->toasts().back().title, "Discarded 1 change");
  EXPECT_EQ(toasts_->toasts().back().detail, std::optional<std::string>("1 submodule row skipped"));
  ASSERT_EQ(tab->state()->changes.size(), 1u);
  EXPECT_TRUE(tab->state()->changes.front().isSubmodule);
}

TEST_F(GitTabModelTest, ACherryPickConflictIsResolvedMarkedAndContinued) {
  git(repo_, "switch -q -c side");
  commitFile(repo_, "README.md", "side\n", "from side");
  git(repo_, "switch -q main");
  commitFile(repo_, "README.md", "main\n", "on main");
  EXPECT_THROW(git(repo_, "cherry-pick side"), std::runtime_error);
  auto tab = model(repo_);
  refreshed(*tab);
  ASSERT_EQ(tab->state()->operation, std::optional<GitRepoOperation>(GitRepoOperation::cherryPick));

  // Markers still in the file: git is not told it is resolved.
  EXPECT_FALSE(operate(*tab, [&](auto done) { return tab->markResolved(tab->state()->changes, done); }));
  ASSERT_TRUE(tab->lastError());

  writeFile(repo_ / "README.md", "both\n");
  EXPECT_TRUE(operate(*tab, [&](auto done) { return tab->markResolved(tab->state()->changes, done); }));
  EXPECT_EQ(toasts_->toasts().back().title, "Marked 1 resolved");
  EXPECT_EQ(toasts_->toasts().back().detail, std::optional<std::string>("README.md"));

  std::optional<std::string> verb;
  std::optional<bool> continued;
  ASSERT_TRUE(tab->continueOperation([&](bool ok) { continued = ok; }));
  verb = tab->opLabel();
  ASSERT_TRUE(pumpUntil([&] { return continued.has_value(); }));
  EXPECT_TRUE(*continued) << tab->lastError().value_or("");
  EXPECT_EQ(verb, std::optional<std::string>("cherry-pick --continue"));
  EXPECT_EQ(toasts_->toasts().back().title, "Continued the cherry-pick");
  EXPECT_FALSE(tab->state()->operation);
  EXPECT_EQ(git(repo_, "log -1 --format=%s"), "from side\n");
  EXPECT_EQ(git(repo_, "show HEAD:README.md"), "both\n");
}

TEST_F(GitTabModelTest, ContinueDuringAMergeDoesNothing) {
  git(repo_, "switch -q -c side");
  commitFile(repo_, "README.md", "side\n", "side");
  git(repo_, "switch -q main");
  commitFile(repo_, "README.md", "main\n", "main");
  EXPECT_THROW(git(repo_, "merge side"), std::runtime_error);
  auto tab = model(repo_);
  refreshed(*tab);
  ASSERT_EQ(tab->state()->operation, std::optional<GitRepoOperation>(GitRepoOperation::merge));
  EXPECT_FALSE(tab->continueOperation());
  EXPECT_FALSE(tab->opLabel());
}

TEST(GitTabModelParse, ClassifiesDiffLines) {
  const auto lines = GitTabModel::parseDiffLines(
      "diff --git a/x b/x\nindex 1..2\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-old\n+new\n same\n\\ No newline at end of file");
  const std::vector<DiffLineKind> kinds{DiffLineKind::meta,    DiffLineKind::meta,     DiffLineKind::meta,
                                        DiffLineKind::meta,    DiffLineKind::hunk,     DiffLineKind::removal,
                                        DiffLineKind::addition, DiffLineKind::context, DiffLineKind::context};
  ASSERT_EQ(lines.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(lines[i].kind, kinds[i]) << lines[i].text;
}

TEST(GitTabModelParse, SplitsAtLineFeedsAndKeepsTheEmptyLastLine) {
  const auto ended = GitTabModel::parseDiffLines("a\nb\n");
  ASSERT_EQ(ended.size(), 3u);
  EXPECT_EQ(ended[2].text, "");
  EXPECT_EQ(ended[2].kind, DiffLineKind::context);
  const auto crlf = GitTabModel::parseDiffLines("a\r\nb");
  ASSERT_EQ(crlf.size(), 2u);
  EXPECT_EQ(crlf[0].text, "a");
  EXPECT_EQ(crlf[1].text, "b");
  EXPECT_EQ(GitTabModel::parseDiffLines("").size(), 1u);
}

TEST(GitTabModelParse, HeaderLinesAreMetaOnlyOutsideAHunk) {
  const std::pair<const char*, DiffLineKind> lines[] = {
      {"--- a/x", DiffLineKind::meta},        {"+++ b/x", DiffLineKind::meta},
      {"@@ -1,2 +1,2 @@", DiffLineKind::hunk}, {"--- a line that began with two minus", DiffLineKind::removal},
      {"+++ one with two plus", DiffLineKind::addition}, {"similarity", DiffLineKind::context},
      {"similarity index 90%", DiffLineKind::meta}, {"new filemode", DiffLineKind::meta},
      {"Binary files a/x and b/x differ", DiffLineKind::context},
      {"diff --git a/y b/y", DiffLineKind::meta}, {"--- a/y", DiffLineKind::meta},
  };
  std::string text;
  for (const auto& [line, kind] : lines) text += std::string(line) + "\n";
  const auto parsed = GitTabModel::parseDiffLines(text);
  for (std::size_t i = 0; i < std::size(lines); ++i) EXPECT_EQ(parsed[i].kind, lines[i].second) << lines[i].first;
}

TEST(GitTabModelPreview, ImageExtensionsAnyCaseButNeverADeletedFile) {
  const std::tuple<const char*, GitFileChange::Kind, bool> cases[] = {
      {"a/icon.png", GitFileChange::Kind::modified, true},  {"A/ICON.PNG", GitFileChange::Kind::added, true},
      {"shot.webp", GitFileChange::Kind::untracked, true},   {"old.png", GitFileChange::Kind::deleted, false},
      {"notes.txt", GitFileChange::Kind::modified, false},  {"png", GitFileChange::Kind::modified, false},
      {"dir.png/file", GitFileChange::Kind::modified, false},
  };
  for (const auto& [path, kind, expected] : cases) {
    GitFileChange change;
    change.path = path;
    change.kind = kind;
    EXPECT_EQ(GitTabModel::isPreviewableImage(change), expected) << path;
  }
}

}  // namespace
}  // namespace tw
