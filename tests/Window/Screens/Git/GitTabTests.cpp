// The Git tab widget over real repositories: its pages, the changes list and diff, the commit
// box, confirmations, the conflict banner and history paging. Screenshots for review.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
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
#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/Git/GitChangesListModel.hpp"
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

  // Selects a changed file as a click on its row does, and waits for its diff.
  void select(const std::string& path) {
    tab_->model().setSelectedPath(path);
    tab_->model().loadDiff();
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
  }

  QMenu* openRowMenu(int row) {
    auto* list = child<QListView>("git-changes");
    Q_EMIT list->customContextMenuRequested(list->visualRect(list->model()->index(row, 0)).center());
    const auto menus = list->findChildren<QMenu*>("git-row-menu");
    return menus.isEmpty() ? nullptr : menus.back();
  }

  static void writeTestPng(const std::filesystem::path& path, int width, int height) {
    std::filesystem::create_directories(path.parent_path());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    image.save(QString::fromStdString(path.string()), "PNG");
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

TEST_F(GitTabTest, BeforeTheFirstStatusTheTabIsOnePlaceholderOfLabelledParts) {
  makeRepository();
  tab_ = std::make_unique<GitTab>(WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(),
                                                notices_.get()},
                                  "alpha", repo_.string());
  auto* loading = child("git-loading");
  EXPECT_TRUE(loading->isVisibleTo(tab_.get()));
  const std::pair<const char*, const char*> parts[] = {
      {"git-skeleton-header", "Loading git status"},   {"git-skeleton-changes", "Loading changes"},
      {"git-skeleton-commit-box", "Loading commit box"}, {"git-skeleton-diff-header", "Loading diff header"},
      {"git-code-skeleton", "Loading diff"}};
  for (const auto& [name, label] : parts) {
    auto* part = loading->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(part, nullptr) << name;
    EXPECT_EQ(part->accessibleName(), label);
  }
  EXPECT_EQ(loading->findChild<QLabel*>("git-skeleton-changes-title")->text(), "Changes");
  tab_->resize(1000, 640);
  saveScreenshot(tab_.get(), "git-loading");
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
  auto* clean = child<ContentUnavailableView>("git-clean");
  EXPECT_TRUE(clean->isVisible());
  EXPECT_EQ(clean->titleLabel()->text(), "No local changes");
  EXPECT_TRUE(clean->descriptionLabel()->text().startsWith("Working tree clean · last commit "));
  EXPECT_TRUE(clean->descriptionLabel()->text().endsWith(" — first"));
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
  EXPECT_EQ(child<QLabel>("git-changes-count")->text(), "2 of 2 selected");
  clickAndSettle("git-include-none");
  EXPECT_EQ(child<QLabel>("git-changes-count")->text(), "0 of 2 selected");
  EXPECT_FALSE(child<QPushButton>("git-discard-selected")->isEnabled());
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

TEST_F(GitTabTest, DiffPaneShowsBinaryStateAndWrapsOnlyText) {
  makeRepository();
  writeFile(repo_ / "blob.bin", std::string("\x00\x01\x02binary\x00", 10));
  writeFile(repo_ / "README.md", "hello\n" + std::string(400, 'x') + "\n");
  showTab();
  select("blob.bin");
  auto* state = child<ContentUnavailableView>("git-diff-state");
  EXPECT_TRUE(state->isVisible());
  EXPECT_EQ(state->titleLabel()->text(), "Binary file");
  auto* wrap = child<QAbstractButton>("git-diff-wrap");
  EXPECT_FALSE(wrap->isVisible());

  select("README.md");
  ASSERT_TRUE(wrap->isVisible());
  EXPECT_EQ(wrap->text(), "No wrap");
  wrap->click();
  EXPECT_TRUE(tab_->model().diffWraps());
  EXPECT_EQ(wrap->text(), "Wrap");
  EXPECT_EQ(child<GitCodeTextView>("git-diff")->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(child("git-diff-truncated")->isVisible());
  EXPECT_EQ(child<QLabel>("git-diff-kind")->text(), "M");
}

TEST_F(GitTabTest, DiffPanePreviewsAChangedImageWithItsPixelSize) {
  makeRepository();
  writeTestPng(repo_ / "assets" / "logo.png", 4, 4);
  git(repo_, "add -A");
  git(repo_, "commit -q -m logo");
  writeTestPng(repo_ / "assets" / "logo.png", 120, 80);
  showTab();
  auto* preview = child("git-diff-image");
  ASSERT_TRUE(pumpUntil([&] { return preview->isVisible(); }));
  EXPECT_EQ(child<QLabel>("git-diff-image-size")->text(), QString::fromUtf8("working tree · 120 × 80 px"));
  EXPECT_FALSE(child("git-diff-wrap")->isVisible());
  saveScreenshot(tab_.get(), "git-image-preview");
}

TEST_F(GitTabTest, ACutDiffShowsTheTruncatedBadge) {
  makeRepository();
  std::string big;
  for (int line = 0; line < 30000; ++line) big += "generated line " + std::to_string(line) + " of a long file\n";
  writeFile(repo_ / "big.txt", big);
  showTab();
  auto* badge = child<StatusBadge>("git-diff-truncated");
  EXPECT_TRUE(badge->isVisible());
  EXPECT_EQ(badge->text(), "Truncated");
  EXPECT_TRUE(badge->toolTip().contains("400k"));
  EXPECT_TRUE(child<GitCodeTextView>("git-diff")->isVisible());
  saveScreenshot(tab_.get(), "git-diff-truncated");
}

TEST_F(GitTabTest, RowsShowNameFolderAndStatusAndTheirMenuFollowsTheKind) {
  makeRepository();
  commitFile(repo_, "lib/old.dart", "void main() {}\n", "dart");
  std::filesystem::create_directories(repo_ / "lib" / "src");
  git(repo_, "mv lib/old.dart lib/src/new.dart");
  showTab();
  auto* list = child<QListView>("git-changes");
  ASSERT_EQ(list->model()->rowCount(), 1);
  const QModelIndex row = list->model()->index(0, 0);
  EXPECT_EQ(row.data(Qt::DisplayRole).toString(), "new.dart  lib/src");
  EXPECT_EQ(row.data(GitChangesListModel::kindRole).toString(), "R");
  const QString tip = row.data(Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.contains(QString::fromUtf8("renamed · staged"))) << tip.toStdString();
  EXPECT_TRUE(tip.contains("was lib/old.dart")) << tip.toStdString();

  QMenu* menu = openRowMenu(0);
  ASSERT_NE(menu, nullptr);
  QStringList ids;
  for (QAction* action : menu->actions()) ids << action->objectName();
  EXPECT_EQ(ids, (QStringList{"git-row-open-editor", "git-row-discard", "git-row-copy-path", "git-row-reveal"}));
  menu->findChild<QAction*>("git-row-copy-path")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "lib/src/new.dart");
  // No editor is configured here: the container says so and reveals the file instead.
  menu->findChild<QAction*>("git-row-open-editor")->trigger();
  ASSERT_TRUE(pumpUntil([&] {
    return !toasts_->toasts().empty() && toasts_->toasts().back().title == "Could not open editor — revealing in Finder";
  }));
  // Nor a file manager: the reveal, run off the GUI thread, reports that.
  menu->findChild<QAction*>("git-row-reveal")->trigger();
  ASSERT_TRUE(pumpUntil([&] { return toasts_->toasts().back().title == "Reveal failed"; }));
  menu->close();
}

TEST_F(GitTabTest, AConflictedRowsMenuStartsWithMarkAsResolved) {
  makeRepository();
  git(repo_, "switch -q -c side");
  commitFile(repo_, "README.md", "side\n", "side");
  git(repo_, "switch -q main");
  commitFile(repo_, "README.md", "main\n", "main");
  EXPECT_THROW(git(repo_, "merge side"), std::runtime_error);
  showTab();
  QMenu* menu = openRowMenu(0);
  ASSERT_NE(menu, nullptr);
  ASSERT_FALSE(menu->actions().isEmpty());
  EXPECT_EQ(menu->actions().front()->objectName(), "git-row-mark-resolved");
  EXPECT_EQ(child<QListView>("git-changes")->model()->index(0, 0).data(GitChangesListModel::kindRole).toString(), "!");
  menu->close();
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
