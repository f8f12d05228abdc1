// The Files tab widget over real project folders: the tree, the filter and search panes, the
// preview states, the find bar, the naming sheet and the trash confirmation, driven by object
// names. Screenshots for review.
#include <sys/stat.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeLineNumberRuler.hpp"
#include "Tidewell/Window/Kit/CodeText/GitCodeTextView.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"
#include "Tidewell/Window/Screens/Files/FileFindBar.hpp"
#include "Tidewell/Window/Screens/Files/FileNamingSheet.hpp"
#include "Tidewell/Window/Screens/Files/FilePreviewPane.hpp"
#include "Tidewell/Window/Screens/Files/FileTreeView.hpp"
#include "Tidewell/Window/Screens/Files/FilesRowPainting.hpp"
#include "Tidewell/Window/Screens/Files/FilesSidebarLists.hpp"
#include "Tidewell/Window/Screens/Files/FilesTab.hpp"
#include "Tidewell/Window/Screens/Files/FilesTabModel.hpp"
#include "tests/Window/Screens/Files/FilesTabFixture.hpp"
#include "tests/support/TestGitRepo.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::pumpUntil;
using testing::saveScreenshot;

using testing::FilesTabTest;

TEST_F(FilesTabTest, TreeShowsPinnedFilesGitBadgesAndAColouredPreviewOfTheClickedFile) {
  testsupport::initRepository(root_);
  testsupport::commitFile(root_, "lib/main.dart", "void main() {\n  print('hi');\n}\n", "first");
  writeFile(root_ / "lib" / "main.dart", "// changed\nvoid main() {\n  print('hi');\n}\n");
  writeFile(root_ / "README.md", "# App\n");
  writeFile(root_ / "pubspec.yaml", "name: app\n");
  writeFile(root_ / "<b>bold<i>.txt", "<img src=file:///etc/hostname>\n");
  auto& tab = showTab();
  waitForPreview("README.md");

  EXPECT_TRUE(child<QToolButton>(("files-pinned-" + AXID::stableHash(p("README.md"))).c_str()));
  EXPECT_TRUE(child<QToolButton>(("files-pinned-" + AXID::stableHash(p("pubspec.yaml"))).c_str()));
  auto* tree = tab.tree();
  const int mainRow = rowWithId(tree, "files-row-" + AXID::stableHash(p("lib/main.dart")));
  ASSERT_GE(mainRow, 0) << "lib is open on first load";
  saveScreenshot(&tab, "files-tree");

  clickRow(tree, mainRow);
  waitForPreview("lib/main.dart");
  EXPECT_EQ(child<QLabel>("files-status-language")->text(), "Dart");
  EXPECT_EQ(child<QLabel>("files-status-lines")->text(), "5 lines");
  EXPECT_EQ(child<QLabel>("files-preview-badge")->text(), "M");
  EXPECT_TRUE(child<QWidget>("files-find-bar")->isVisible());
  EXPECT_EQ(tab.preview()->codeView()->toPlainText(), "// changed\nvoid main() {\n  print('hi');\n}\n");
  saveScreenshot(&tab, "files-preview-coloured");

  // Names are plain text: markup in a file's name or contents is shown as typed.
  const int oddRow = rowWithId(tree, "files-row-" + AXID::stableHash(p("<b>bold<i>.txt")));
  clickRow(tree, oddRow);
  waitForPreview("<b>bold<i>.txt");
  EXPECT_EQ(child<QLabel>("files-preview-path")->textFormat(), Qt::PlainText);
  EXPECT_TRUE(child<QLabel>("files-preview-path")->text().contains("<b>bold<i>"));
  EXPECT_EQ(tab.preview()->codeView()->toPlainText(), "<img src=file:///etc/hostname>\n");
}

TEST_F(FilesTabTest, ArrowKeysAndReturnDriveTheTreeAndTheClickOpensAFolder) {
  writeFile(root_ / "a" / "inner.txt", "x\n");
  writeFile(root_ / "b.txt", "b\n");
  auto& tab = showTab();
  auto* tree = tab.tree();
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Down);
  EXPECT_EQ(tab.model().selectedPath(), p("a"));
  QTest::keyClick(tree, Qt::Key_Return);
  ASSERT_TRUE(pumpUntil([&] { return tab.model().children().contains(p("a")); }));
  QTest::keyClick(tree, Qt::Key_Right);
  EXPECT_EQ(tab.model().selectedPath(), p("a/inner.txt"));
  QTest::keyClick(tree, Qt::Key_Left);
  EXPECT_EQ(tab.model().selectedPath(), p("a"));
  EXPECT_EQ(previewState()->titleLabel()->text(), "a");
  EXPECT_EQ(previewState()->descriptionLabel()->text(), "1 item");
  clickRow(tree, rowWithId(tree, "files-row-" + AXID::stableHash(p("a"))));
  EXPECT_FALSE(tab.model().expanded().contains(p("a"))) << "a click selects and closes an open folder";
}

TEST_F(FilesTabTest, FilterShowsResultsAfterItsDelayAndClearingBringsTheTreeBack) {
  writeFile(root_ / "lib" / "src" / "widget.dart", "w\n");
  writeFile(root_ / "notes.txt", "n\n");
  auto& tab = showTab();
  auto* field = child<QLineEdit>("files-filter");
  QTest::keyClicks(field, "widg");
  EXPECT_TRUE(tab.model().filterPending());
  ASSERT_TRUE(pumpUntil([&] { return !tab.model().filterPending(); }));
  auto* results = tab.filterResults();
  EXPECT_TRUE(results->isVisible());
  EXPECT_GE(rowWithId(results, "files-filter-result-" + AXID::stableHash("lib/src/widget.dart")), 0);
  auto* clear = child<QWidget>("files-clear-filter");
  EXPECT_TRUE(clear->isVisible());
  saveScreenshot(&tab, "files-filter");

  clickRow(results, rowWithId(results, "files-filter-result-" + AXID::stableHash("lib/src/widget.dart")));
  ASSERT_TRUE(pumpUntil([&] { return tab.model().expanded().contains(p("lib/src")); }));
  EXPECT_EQ(tab.model().selectedPath(), p("lib/src/widget.dart"));

  QTest::keyClicks(field, "zzz");
  ASSERT_TRUE(pumpUntil([&] { return !tab.model().filterPending(); }));
  EXPECT_EQ(results->model()->index(0, 0).data().toString(), "No files match \"widgzzz\"");

  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_TRUE(tab.tree()->isVisible());
  EXPECT_FALSE(clear->isVisible());
}

TEST_F(FilesTabTest, ContentSearchByShortcutGroupsHitsAndOpensOneAtItsLineInTheFindBar) {
  writeFile(root_ / "lib" / "a.dart", "one\nColor x = color;\nthree\n");
  writeFile(root_ / "b.txt", "no hit\ncolor\n");
  auto& tab = showTab();
  tab.focusSearch();
  auto* field = child<QLineEdit>("files-search");
  ASSERT_TRUE(pumpUntil([&] { return field->hasFocus() || field->isVisible(); }));
  EXPECT_EQ(tab.model().sidebarMode(), FilesTabModel::SidebarMode::search);
  EXPECT_TRUE(child<QWidget>("files-search-empty")->isVisible());
  QTest::keyClicks(field, "color");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(pumpUntil([&] { return tab.model().searchRan() && !tab.model().searchRunning(); }));
  auto* results = tab.searchResults();
  EXPECT_TRUE(results->isVisible());
  EXPECT_EQ(results->model()->index(0, 0).data().toString(), "2 matches in 2 files");
  saveScreenshot(&tab, "files-search");

  const int groupRow = rowWithId(results, "files-search-group-" + AXID::stableHash("lib/a.dart"));
  clickRow(results, groupRow);
  EXPECT_EQ(rowWithId(results, "files-search-match-" + AXID::stableHash("lib/a.dart:2")), -1) << "folded";
  clickRow(results, groupRow);
  const int matchRow = rowWithId(results, "files-search-match-" + AXID::stableHash("lib/a.dart:2"));
  EXPECT_EQ(results->model()->index(matchRow, 0).data(Qt::ToolTipRole).toString(), "line 2");
  clickRow(results, matchRow);
  ASSERT_TRUE(pumpUntil([&] { return tab.model().revealRange().has_value(); }));
  EXPECT_EQ(child<QLineEdit>("files-find")->text(), "color");
  EXPECT_EQ(child<QLabel>("files-find-result")->text(), "1 of 2");
}

TEST_F(FilesTabTest, FindBarAppliesAfterItsDelayStepsBothWaysAndEscapeClears) {
  writeFile(root_ / "a.txt", "ab ab ab\n");
  auto& tab = showTab();
  tab.model().select(*tab.tree()->listModel()->entry(0));
  waitForPreview("a.txt");
  tab.focusFind();
  auto* field = child<QLineEdit>("files-find");
  EXPECT_TRUE(field->hasFocus());
  QTest::keyClicks(field, "AB");
  ASSERT_TRUE(pumpUntil([&] { return tab.model().fileFindMatches().size() == 3; }));
  auto* result = child<QLabel>("files-find-result");
  EXPECT_EQ(result->text(), "1 of 3");
  EXPECT_EQ(child<QLabel>("files-status-matches")->text(), "3 matches");
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(result->text(), "3 of 3");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(result->text(), "1 of 3");
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_FALSE(result->isVisible());
  ASSERT_TRUE(pumpUntil([&] { return tab.model().fileFindMatches().empty(); }));
  EXPECT_FALSE(child<QWidget>("files-find-next")->isEnabled());

  auto* wrap = child<QToolButton>("files-wrap");
  EXPECT_EQ(wrap->text(), "Wrap") << "txt wraps by default";
  QTest::mouseClick(wrap, Qt::LeftButton);
  EXPECT_EQ(wrap->text(), "No wrap");
}

TEST_F(FilesTabTest, ImagesBinariesAndUnreadableFilesShowTheirStates) {
  QImage picture(2000, 1000, QImage::Format_RGB32);
  picture.fill(QColor(30, 120, 200));
  ASSERT_TRUE(picture.save(QString::fromStdString(p("wide.png")), "PNG"));
  writeFile(root_ / "blob.bin", std::string("\0\1\2", 3));
  ASSERT_EQ(::mkfifo(p("pipe.png").c_str(), 0600), 0);
  auto& tab = showTab();
  auto* tree = tab.tree();

  clickRow(tree, rowWithId(tree, "files-row-" + AXID::stableHash(p("wide.png"))));
  waitForPreview("wide.png");
  EXPECT_EQ(child<QLabel>("files-preview-image-size")->text(), "2000×1000 px");
  EXPECT_FALSE(child<QWidget>("files-find-bar")->isVisible());
  saveScreenshot(&tab, "files-image");

  clickRow(tree, rowWithId(tree, "files-row-" + AXID::stableHash(p("blob.bin"))));
  waitForPreview("blob.bin");
  EXPECT_EQ(previewState()->titleLabel()->text(), "Binary file");
  EXPECT_FALSE(child<QWidget>("files-status-lines")->isVisible());
  EXPECT_TRUE(child<QWidget>("files-status-size")->isVisible());
  tab.focusFind();
  EXPECT_FALSE(child<QLineEdit>("files-find")->hasFocus()) << "nothing to find in a binary file";
  saveScreenshot(&tab, "files-binary");

  clickRow(tree, rowWithId(tree, "files-row-" + AXID::stableHash(p("pipe.png"))));
  waitForPreview("pipe.png");
  EXPECT_EQ(previewState()->titleLabel()->text(), "Couldn't read the file");
  saveScreenshot(&tab, "files-unreadable");
}

TEST_F(FilesTabTest, RenameSheetWarnsOfASlashAndRenamesWhenConfirmed) {
  writeFile(root_ / "lib" / "main.dart", "m\n");
  auto& tab = showTab();
  const auto* entry = tab.tree()->listModel()->entry(tab.tree()->listModel()->viewRow(p("lib/main.dart")).value_or(-1));
  ASSERT_TRUE(entry);
  std::unique_ptr<QMenu> menu(tab.tree()->makeContextMenu(*entry, &tab));
  QStringList ids;
  for (auto* action : menu->actions()) ids << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
  EXPECT_EQ(ids.join(','), "files-row-open-editor,files-row-reveal,|,files-row-copy-path,files-row-copy-relative-path,|,"
                           "files-row-rename,files-row-trash");
  menu->findChild<QAction*>("files-row-rename")->trigger();
  ASSERT_TRUE(pumpUntil([&] { return tab.namingSheet() != nullptr; }));
  auto* sheet = tab.namingSheet();
  EXPECT_EQ(sheet->field()->text(), "main.dart");
  EXPECT_EQ(sheet->lineUnderField()->text(), "lib/main.dart");
  EXPECT_EQ(sheet->confirmButton()->text(), "Rename");
  sheet->field()->setText("a/b.dart");
  EXPECT_FALSE(sheet->confirmButton()->isEnabled());
  EXPECT_EQ(sheet->lineUnderField()->text(), "Names can't contain “/”.");
  saveScreenshot(sheet, "files-rename-sheet-error");

  sheet->field()->setText("  app.dart ");
  QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return fs::exists(root_ / "lib" / "app.dart"); }));
  EXPECT_FALSE(tab.model().namingAction());
  ASSERT_TRUE(pumpUntil([&] { return tab.model().selectedPath() == p("lib/app.dart"); }));
}

TEST_F(FilesTabTest, NewFileSheetProposesTheSelectedFolderAndEscapeCreatesNothing) {
  fs::create_directories(root_ / "lib" / "src");
  auto& tab = showTab();
  QTest::mouseClick(child<QWidget>("files-new-file"), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return tab.namingSheet() != nullptr; }));
  EXPECT_EQ(tab.namingSheet()->lineUnderField()->text(), "in app");
  EXPECT_FALSE(tab.namingSheet()->confirmButton()->isEnabled());
  tab.namingSheet()->field()->setText("x.txt");
  QTest::keyClick(tab.namingSheet(), Qt::Key_Escape);
  ASSERT_TRUE(pumpUntil([&] { return tab.namingSheet() == nullptr && !tab.model().namingAction(); }));
  EXPECT_FALSE(fs::exists(root_ / "x.txt"));

  tab.model().setSelectedPath(p("lib/src"));
  ASSERT_TRUE(pumpUntil([&] { return tab.model().selectedEntry().has_value(); }));
  QTest::mouseClick(child<QWidget>("files-new-folder"), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return tab.namingSheet() != nullptr; }));
  EXPECT_EQ(tab.namingSheet()->lineUnderField()->text(), "in lib/src");
}

TEST_F(FilesTabTest, TrashAsksFirstAndMovesTheFolderOnlyWhenConfirmed) {
  writeFile(root_ / "old" / "a.txt", "a\n");
  auto& tab = showTab();
  const auto* entry = tab.tree()->listModel()->entry(tab.tree()->listModel()->viewRow(p("old")).value_or(-1));
  ASSERT_TRUE(entry);
  const auto folder = *entry;
  tab.requestTrash(folder);
  ASSERT_TRUE(tab.trashDialog());
  auto labels = tab.trashDialog()->findChildren<QLabel*>();
  QStringList texts;
  for (auto* label : labels) texts << label->text();
  EXPECT_TRUE(texts.contains("Move \"old\" to the Trash?")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("The folder and everything inside it move to the Trash (recoverable)."));
  tab.trashDialog()->cancelButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return tab.trashDialog() == nullptr; }));
  EXPECT_TRUE(fs::exists(root_ / "old"));

  tab.requestTrash(folder);
  auto* confirm = tab.trashDialog()->findChild<QPushButton*>("files-trash-confirm");
  ASSERT_TRUE(confirm);
  confirm->click();
  ASSERT_TRUE(pumpUntil([&] { return !fs::exists(root_ / "old"); }));
  ASSERT_TRUE(pumpUntil([&] { return !tab.tree()->listModel()->viewRow(p("old")).has_value(); }));
}

}  // namespace
}  // namespace tw
