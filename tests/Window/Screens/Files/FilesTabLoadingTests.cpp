// The Files tab while things load and refresh: the pinned placeholder and the placeholder rows
// inside the tree and the filter results (with their moving sheen), dragging rows, the refresh
// on returning to the application and the periodic refresh while the tab is shown.
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/SkeletonSheen.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Files/FileTreeView.hpp"
#include "Tidewell/Window/Screens/Files/FilesSidebarLists.hpp"
#include "Tidewell/Window/Screens/Files/FilesSkeletons.hpp"
#include "tests/Window/Screens/Files/FilesTabFixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::FilesTabTest;
using testing::pumpUntil;
using testing::saveScreenshot;

int skeletonRows(QAbstractItemView* view) {
  int count = 0;
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    count += view->model()->index(row, 0).data(FilesRoles::kind).toString() == "skeleton" ? 1 : 0;
  }
  return count;
}

TEST_F(FilesTabTest, ThePinnedPlaceholderShowsOnlyUntilTheProjectIsListed) {
  writeFile(root_ / "notes.txt", "n\n");
  auto& tab = createTab();
  auto* skeleton = child("files-pinned-skeleton");
  auto* divider = child("files-pinned-divider");
  EXPECT_TRUE(skeleton->isVisible());
  EXPECT_TRUE(divider->isVisible());
  EXPECT_FALSE(child("files-pinned")->isVisible());
  EXPECT_EQ(skeleton->accessibleName(), "Loading pinned files");
  ASSERT_TRUE(pumpUntil([&] { return tab.model().children().contains(root_.string()); }));
  EXPECT_FALSE(skeleton->isVisible());
  EXPECT_FALSE(divider->isVisible()) << "no pinned files: no pinned area and no divider";

  // Three chips of 62, 58 and 70 wide bars behind 9 pt badges, with the moving sheen.
  std::vector<double> bars;
  for (const auto& piece : pinnedSkeletonPieces()) {
    if (piece.rect.height() == 7) bars.push_back(piece.rect.width());
    if (piece.rect.height() == 9) EXPECT_EQ(piece.rect.width(), 9);
  }
  EXPECT_EQ(bars, (std::vector<double>{62, 58, 70}));
  std::unique_ptr<QWidget> lone(makePinnedSkeleton(nullptr));
  auto* canvas = static_cast<SkeletonCanvas*>(lone.get());
  canvas->resize(250, 25);
  canvas->show();
  ASSERT_TRUE(pumpUntil([&] { return canvas->isShown(); }));
  EXPECT_TRUE(canvas->sheenRunning());
  saveScreenshot(canvas, "files-pinned-skeleton");
}

TEST_F(FilesTabTest, PinnedChipsMarkClaudesFileAndTheSelection) {
  writeFile(root_ / "claude.MD", "c\n");
  writeFile(root_ / "README.md", "r\n");
  auto& tab = showTab();
  const auto chip = [&](const std::string& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return child<QToolButton>(("files-pinned-" + AXID::stableHash(p(name))).c_str());
  };
  ASSERT_TRUE(chip("claude.MD") && chip("README.md"));
  EXPECT_EQ(chip("claude.MD")->font().weight(), QFont::DemiBold) << "any case of CLAUDE.md";
  EXPECT_EQ(chip("README.md")->font().weight(), QFont::Normal);
  EXPECT_EQ(chip("README.md")->toolTip(), "Open README.md");
  EXPECT_EQ(tab.model().selectedPath(), p("claude.MD")) << "the first pinned file is the default";
  const QString selectedFill = Theme::cssColor(quaternaryFill());
  EXPECT_TRUE(chip("claude.MD")->styleSheet().contains(selectedFill));
  EXPECT_FALSE(chip("README.md")->styleSheet().contains(selectedFill));

  QTest::mouseClick(chip("README.md"), Qt::LeftButton);
  EXPECT_EQ(tab.model().selectedPath(), p("README.md"));
  EXPECT_TRUE(chip("README.md")->styleSheet().contains(selectedFill));
  EXPECT_FALSE(chip("claude.MD")->styleSheet().contains(selectedFill));
}

TEST_F(FilesTabTest, AFolderStillBeingListedShowsTwoMovingPlaceholderRowsUnderIt) {
  fs::create_directories(root_ / "a" / "b" / "c");
  writeFile(root_ / "a" / "b" / "deep.txt", "d\n");
  auto& tab = showTab();
  auto& model = tab.model();
  auto* tree = tab.tree();
  const auto entryOf = [&](const std::string& relative) { return *tree->listModel()->entry(*tree->listModel()->viewRow(p(relative))); };
  for (const char* folder : {"a", "a/b"}) {
    model.toggleExpansion(entryOf(folder));
    ASSERT_TRUE(pumpUntil([&] { return model.children().contains(p(folder)); }));
  }
  EXPECT_EQ(skeletonRows(tree), 0);
  EXPECT_FALSE(tree->skeletonSheen()->running());

  // The listing arrives through the event loop: until then the two placeholder rows stand in.
  model.toggleExpansion(entryOf("a/b/c"));
  const int folderRow = tree->listModel()->viewRow(p("a/b/c")).value_or(-1);
  ASSERT_GE(folderRow, 0);
  ASSERT_EQ(skeletonRows(tree), 2);
  for (int i = 0; i < 2; ++i) {
    const auto& item = tree->listModel()->item(folderRow + 1 + i);
    EXPECT_TRUE(item.skeleton);
    EXPECT_EQ(item.depth, 3);
    EXPECT_EQ(item.skeletonIndex, i) << "name bars of 50 and 110, whatever the folder";
    EXPECT_FALSE(tree->listModel()->flags(tree->listModel()->index(folderRow + 1 + i)) & Qt::ItemIsDragEnabled);
  }
  EXPECT_TRUE(tree->skeletonSheen()->running());
  saveScreenshot(&tab, "files-tree-loading-folder");

  ASSERT_TRUE(pumpUntil([&] { return model.children().contains(p("a/b/c")); }));
  EXPECT_TRUE(model.children().at(p("a/b/c")).empty());
  EXPECT_EQ(skeletonRows(tree), 0) << "an empty listing ends the placeholder too";
  EXPECT_FALSE(tree->skeletonSheen()->running());

  // A row drags as its file; a placeholder drags nothing.
  auto* list = tree->listModel();
  std::unique_ptr<QMimeData> dragged(list->mimeData({list->index(*list->viewRow(p("a/b/deep.txt")))}));
  EXPECT_EQ(dragged->urls(), QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(p("a/b/deep.txt")))});
  model.toggleExpansion(entryOf("a/b/c"));
  model.toggleExpansion(entryOf("a/b/c"));
  ASSERT_EQ(skeletonRows(tree), 0) << "a listed folder opens at once";
}

TEST_F(FilesTabTest, TheFilterPlaceholderMovesUntilItsResultsArrive) {
  writeFile(root_ / "lib" / "widget.dart", "w\n");
  auto& tab = showTab();
  auto* results = tab.filterResults();
  QTest::keyClicks(child<QLineEdit>("files-filter"), "widg");
  ASSERT_TRUE(tab.model().filterPending());
  EXPECT_EQ(skeletonRows(results), 8);
  EXPECT_TRUE(results->skeletonSheen()->running());
  saveScreenshot(&tab, "files-filter-loading");
  ASSERT_TRUE(pumpUntil([&] { return !tab.model().filterPending(); }));
  EXPECT_EQ(skeletonRows(results), 0);
  EXPECT_FALSE(results->skeletonSheen()->running());
}

TEST_F(FilesTabTest, ReturningToTheApplicationRefreshesOncePerActivationWhileShownAndIdle) {
  writeFile(root_ / "a.txt", "a\n");
  auto& tab = showTab();
  auto& model = tab.model();
  ASSERT_TRUE(pumpUntil([&] { return !model.previewLoading(); }));
  const auto activate = [] {
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
  };
  const auto before = model.refreshGeneration();
  activate();
  EXPECT_EQ(model.refreshGeneration(), before + 1);
  activate();
  EXPECT_EQ(model.refreshGeneration(), before + 2);
  ASSERT_TRUE(pumpUntil([&] { return !model.loading(); }));

  // A preview still loading leaves the tree alone.
  model.loadPreview(p("a.txt"));
  ASSERT_TRUE(model.previewLoading());
  activate();
  EXPECT_EQ(model.refreshGeneration(), before + 2);
  ASSERT_TRUE(pumpUntil([&] { return !model.previewLoading(); }));

  tab.hide();
  activate();
  EXPECT_EQ(model.refreshGeneration(), before + 2) << "a hidden tab does not refresh";
}

TEST_F(FilesTabTest, ThePeriodicRefreshRunsWhileTheTabIsShownAndTheWindowVisible) {
  writeFile(root_ / "a.txt", "a\n");
  auto& tab = showTab();
  auto& model = tab.model();
  ASSERT_TRUE(pumpUntil([&] { return !model.previewLoading(); }));
  auto* timer = model.findChild<QTimer*>("files-auto-refresh");
  ASSERT_TRUE(timer);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 15'000);

  // A new file shows up on the next beat.
  writeFile(root_ / "b.txt", "b\n");
  const auto before = model.refreshGeneration();
  model.autoRefreshBeat();
  EXPECT_EQ(model.refreshGeneration(), before + 1);
  ASSERT_TRUE(pumpUntil([&] { return tab.tree()->listModel()->viewRow(p("b.txt")).has_value(); }));

  AppVisibility::shared().setVisible(false);
  model.autoRefreshBeat();
  AppVisibility::shared().setVisible(true);
  EXPECT_EQ(model.refreshGeneration(), before + 1) << "nobody looks: no refresh";
  model.loadPreview(p("a.txt"));
  model.autoRefreshBeat();
  EXPECT_EQ(model.refreshGeneration(), before + 1) << "a preview is loading";
  ASSERT_TRUE(pumpUntil([&] { return !model.previewLoading(); }));

  tab.hide();
  EXPECT_FALSE(timer->isActive());
  tab.show();
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(model.refreshGeneration(), before + 2) << "coming back to the tab refreshes the listed tree";
}

}  // namespace
}  // namespace tw
