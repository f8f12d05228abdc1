// The Git tab widget over real repositories: its pages, the changes list and diff, the commit
// box, confirmations, the conflict banner and history paging. Screenshots for review.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include <fstream>

#include <gtest/gtest.h>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeLineNumberRuler.hpp"
#include "Tidewell/Window/Kit/CodeText/GitCodeTextView.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Screens/Git/GitTab.hpp"
#include "Tidewell/Window/Screens/Git/GitTabModel.hpp"
#include "tests/Window/WindowFixture.hpp"
#include "tests/support/TestGitRepo.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using testing::saveScreenshot;
using testsupport::commitFile;
using testsupport::git;

class GitTabTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open(false);
    repo_ = home_ / "projects" / "alpha";
  }

  void makeRepository() {
    testsupport::initRepository(repo_);
    commitFile(repo_, "README.md", "hello\n", "first");
  }

  GitTab& showTab() {
    tab_ = std::make_unique<GitTab>(WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(),
                                                  notices_.get()},
                                    "alpha", repo_.string());
    tab_->resize(1000, 640);
    tab_->show();
    EXPECT_TRUE(pumpUntil([&] { return idle(); }));
    return *tab_;
  }

  bool idle() const {
    return tab_->model().state() && !tab_->model().refreshing() && !tab_->model().opLabel() &&
           !tab_->model().diffLoading();
  }

  template <class T = QWidget>
  T* child(const char* name) const {
    T* found = tab_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  void clickAndSettle(const char* name) {
    child<QAbstractButton>(name)->click();
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
  }

  // The dialog opened over the tab whose confirming button has this name.
  QPushButton* dialogButton(const char* name) {
    QPushButton* found = nullptr;
    pumpUntil([&] {
      found = tab_->findChild<QPushButton*>(QString::fromLatin1(name));
      return found != nullptr;
    });
    return found;
  }

  std::filesystem::path repo_;
  std::unique_ptr<GitTab> tab_;
};

TEST_F(GitTabTest, NotARepositoryOffersInitializeWhichOpensTheCleanRepository) {
  std::filesystem::create_directories(repo_);
  showTab();
  auto* init = child<QPushButton>("git-init-repo");
  ASSERT_TRUE(init->isVisible());
  saveScreenshot(tab_.get(), "git-not-a-repository");
  clickAndSettle("git-init-repo");
  EXPECT_TRUE(std::filesystem::exists(repo_ / ".git"));
  EXPECT_TRUE(child("git-branch-menu")->isVisible());
  EXPECT_EQ(child<QToolButton>("git-branch-menu")->text(), "main");
}

TEST_F(GitTabTest, GitFailingShowsItsReasonAndRetryReadsAgain) {
  makeRepository();
  writeFile(repo_ / ".git" / "index", "garbage");
  showTab();
  auto* retry = child<QPushButton>("git-retry");
  ASSERT_TRUE(retry->isVisible());
  saveScreenshot(tab_.get(), "git-unavailable");
  std::filesystem::remove(repo_ / ".git" / "index");
  clickAndSettle("git-retry");
  EXPECT_FALSE(retry->isVisible());
  EXPECT_TRUE(child("git-branch-menu")->isVisible());
}

TEST_F(GitTabTest, CleanRepositoryShowsBranchAndDisablesCommit) {
  makeRepository();
  showTab();
  EXPECT_EQ(child<QToolButton>("git-branch-menu")->text(), "main");
  EXPECT_EQ(child<QListView>("git-changes")->model()->rowCount(), 0);
  EXPECT_FALSE(child<QPushButton>("git-commit")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("git-push")->isEnabled());
  EXPECT_NE(child<PlainLabel>("git-diff-state")->text().indexOf("Select a file"), -1);
  saveScreenshot(tab_.get(), "git-clean");
}

TEST_F(GitTabTest, ChangesShowTheirDiffAndCommitTheCheckedFiles) {
  makeRepository();
  writeFile(repo_ / "README.md", "hello\nworld\n");
  writeFile(repo_ / "notes.txt", "draft\n");
  showTab();
  auto* list = child<QListView>("git-changes");
  ASSERT_EQ(list->model()->rowCount(), 2);
  auto* diff = child<GitCodeTextView>("git-diff");
  EXPECT_TRUE(diff->isVisible());
  EXPECT_NE(diff->toPlainText().indexOf("+world"), -1);
  saveScreenshot(tab_.get(), "git-changes-selected");

  // Uncheck the second row; the commit button counts what is checked.
  list->model()->setData(list->model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
  child<QPlainTextEdit>("git-commit-message")->setPlainText("Say world");
  auto* commit = child<QPushButton>("git-commit");
  EXPECT_EQ(commit->text(), "Commit 1");
  ASSERT_TRUE(commit->isEnabled());
  clickAndSettle("git-commit");
  EXPECT_EQ(git(repo_, "log -1 --format=%s"), "Say world\n");
  EXPECT_EQ(list->model()->rowCount(), 1);
  EXPECT_EQ(child<QPlainTextEdit>("git-commit-message")->toPlainText(), "");
  EXPECT_NE(diff->toPlainText().indexOf("+draft"), -1);
  saveScreenshot(tab_.get(), "git-diff");
}

TEST_F(GitTabTest, UnchangedRefreshLeavesTheListAloneAndCheckBoxesFollowIncludeNone) {
  makeRepository();
  writeFile(repo_ / "a.txt", "a\n");
  writeFile(repo_ / "b.txt", "b\n");
  showTab();
  auto* list = child<QListView>("git-changes");
  int resets = 0;
  QObject::connect(list->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  list->setCurrentIndex(list->model()->index(1, 0));
  clickAndSettle("git-refresh");
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(list->currentIndex().row(), 1);
  clickAndSettle("git-include-none");
  EXPECT_EQ(list->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  child<QPlainTextEdit>("git-commit-message")->setPlainText("nothing checked");
  EXPECT_FALSE(child<QPushButton>("git-commit")->isEnabled());
  clickAndSettle("git-include-all");
  EXPECT_EQ(child<QPushButton>("git-commit")->text(), "Commit 2");
}

TEST_F(GitTabTest, ControlReturnCommitsAndAmendSeedsTheLastMessage) {
  makeRepository();
  writeFile(repo_ / "a.txt", "a\n");
  showTab();
  auto* message = child<QPlainTextEdit>("git-commit-message");
  message->setPlainText("Add a");
  message->setFocus();
  QTest::keyClick(message, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(pumpUntil([&] { return idle() && tab_->model().state()->changes.empty(); }));
  EXPECT_EQ(git(repo_, "log -1 --format=%s"), "Add a\n");

  auto* amend = child<QCheckBox>("git-amend");
  amend->click();
  ASSERT_TRUE(pumpUntil([&] { return message->toPlainText() == "Add a\n" || message->toPlainText() == "Add a"; }));
  EXPECT_EQ(child<QPushButton>("git-commit")->text(), "Amend");
  // Switching amend off again drops the untouched seed.
  amend->click();
  EXPECT_EQ(message->toPlainText(), "");
}

TEST_F(GitTabTest, NewBranchSheetCreatesAndSwitches) {
  makeRepository();
  showTab();
  QMenu* menu = child<QToolButton>("git-branch-menu")->menu();
  QAction* create = menu->findChild<QAction*>("git-new-branch");
  ASSERT_NE(create, nullptr);
  create->trigger();
  auto* name = tab_->findChild<QLineEdit*>("git-new-branch-name");
  ASSERT_NE(name, nullptr);
  auto* confirm = tab_->findChild<QPushButton*>("git-new-branch-create");
  EXPECT_FALSE(confirm->isEnabled());
  name->setText("feature/sheet");
  confirm->click();
  ASSERT_TRUE(pumpUntil([&] { return idle() && tab_->model().headLabel() == "feature/sheet"; }));
  EXPECT_EQ(child<QToolButton>("git-branch-menu")->text(), "feature/sheet");
  EXPECT_NE(menu->findChild<QAction*>("git-delete-branch-main"), nullptr);
}

TEST_F(GitTabTest, DiffPaneShowsBinaryAndWrapStates) {
  makeRepository();
  writeFile(repo_ / "blob.bin", std::string("\x00\x01\x02binary\x00", 10));
  showTab();
  auto* state = child<PlainLabel>("git-diff-state");
  EXPECT_TRUE(state->isVisible());
  EXPECT_TRUE(state->text().startsWith("Binary file"));
  child<QCheckBox>("git-diff-wrap")->click();
  EXPECT_TRUE(tab_->model().diffWraps());
  EXPECT_EQ(child<GitCodeTextView>("git-diff")->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(GitTabTest, DiscardGoesThroughItsConfirmation) {
  makeRepository();
  writeFile(repo_ / "README.md", "changed\n");
  showTab();
  child<QPushButton>("git-discard-selected")->click();
  QPushButton* confirm = dialogButton("git-discard-confirm");
  ASSERT_NE(confirm, nullptr);
  confirm->click();
  ASSERT_TRUE(pumpUntil([&] { return idle() && tab_->model().state()->changes.empty(); }));
  std::ifstream file(repo_ / "README.md");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "hello\n");
}

TEST_F(GitTabTest, FailedPushShowsTheErrorBannerUntilDismissed) {
  makeRepository();
  git(repo_, "remote add origin '" + (home_ / "missing.git").string() + "'");
  showTab();
  ASSERT_TRUE(child<QPushButton>("git-push")->isEnabled());
  clickAndSettle("git-push");
  auto* banner = child("git-error-banner");
  EXPECT_TRUE(banner->isVisible());
  clickAndSettle("git-dismiss-error");
  EXPECT_FALSE(banner->isVisible());
}

TEST_F(GitTabTest, ConflictBannerOffersResolveAndAbortBehindConfirmation) {
  makeRepository();
  git(repo_, "switch -q -c side");
  commitFile(repo_, "README.md", "side\n", "side");
  git(repo_, "switch -q main");
  commitFile(repo_, "README.md", "main\n", "main");
  EXPECT_THROW(git(repo_, "merge side"), std::runtime_error);
  showTab();
  auto* banner = child("git-conflict-banner");
  ASSERT_TRUE(banner->isVisible());
  EXPECT_TRUE(child("git-mark-resolved")->isVisible());
  EXPECT_FALSE(child("git-continue")->isVisible());  // a merge concludes by committing
  saveScreenshot(tab_.get(), "git-conflict");
  child<QPushButton>("git-abort")->click();
  QPushButton* confirm = dialogButton("git-abort-confirm");
  ASSERT_NE(confirm, nullptr);
  confirm->click();
  ASSERT_TRUE(pumpUntil([&] { return idle() && !tab_->model().state()->operation; }));
  EXPECT_FALSE(banner->isVisible());
}

TEST_F(GitTabTest, HistoryPagesByTwoHundredAndShowsCommitDetail) {
  makeRepository();
  // 250 more commits in one fast-import stream.
  std::string stream;
  for (int i = 1; i <= 250; ++i) {
    stream += "commit refs/heads/main\ncommitter Tester <tester@example.com> " + std::to_string(1700000000 + i) +
              " +0000\ndata <<EOM\nchange " + std::to_string(i) + "\nEOM\n" +
              (i == 1 ? "from refs/heads/main^0\n" : "") + "\n";
  }
  writeFile(home_ / "stream", stream);
  git(repo_, "fast-import --quiet < '" + (home_ / "stream").string() + "'");
  showTab();
  child<QTabBar>("git-segment")->setCurrentIndex(1);
  auto* list = child<QListView>("git-history");
  ASSERT_TRUE(list->isVisible());
  EXPECT_EQ(list->model()->rowCount(), 200);
  auto* more = child<QPushButton>("git-load-more-history");
  EXPECT_TRUE(more->isVisible());
  list->setCurrentIndex(list->model()->index(0, 0));
  auto* detail = child<GitCodeTextView>("git-commit-detail");
  ASSERT_TRUE(pumpUntil([&] { return detail->toPlainText().contains("change 250"); }));
  saveScreenshot(tab_.get(), "git-history-more-pages");
  more->click();
  ASSERT_TRUE(pumpUntil([&] { return list->model()->rowCount() == 251; }));
  EXPECT_FALSE(more->isVisible());
}

TEST_F(GitTabTest, OutsideTextIsShownLiterally) {
  makeRepository();
  const std::string markup = "<b>x</b><img src=file:///etc/hostname>";
  commitFile(repo_, "README.md", "two\n", markup);
  showTab();
  auto* line = child<QLabel>("git-repo-line");
  EXPECT_EQ(line->textFormat(), Qt::PlainText);
  EXPECT_TRUE(line->text().contains(QString::fromStdString(markup)));
}

}  // namespace
}  // namespace tw
