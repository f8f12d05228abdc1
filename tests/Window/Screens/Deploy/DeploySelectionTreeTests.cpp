// The fine-grained selection offscreen: the tree's checkboxes and headers over a hand-made
// inventory, and the sheet's disclosure over a real project (contract notice, tree, summary).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "Tidewell/Window/Kit/AsyncThumbnail.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployConfirmSheet.hpp"
#include "Tidewell/Window/Screens/Deploy/DeploySelectionEdits.hpp"
#include "Tidewell/Window/Screens/Deploy/DeploySelectionTree.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTab.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabModel.hpp"
#include "Tidewell/Window/Screens/Deploy/SelectionSectionHeader.hpp"
#include "tests/Window/Screens/Deploy/DeployTabTestKit.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using Names = std::vector<std::string>;

template <class T = QWidget>
T* child(QWidget* root, const std::string& name) {
  return root->findChild<T*>(QString::fromStdString(name));
}

void selectionShot(QWidget* widget, const std::string& name) {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  testing::saveScreenshot(widget, name);
}

DeployInventoryBuilder::DeployInventory twoLocaleInventory() {
  DeployInventoryBuilder::DeployInventory made;
  made.appId = "alpha";
  made.contract.supported = true;
  DeployInventoryBuilder::LocaleInventory de;
  de.locale = "de-DE";
  de.text = {{"title", true}, {"short", true}, {"full", false}, {"video", false}, {"privacy_url", false}};
  de.changelogs = {"41", "42"};
  DeployInventoryBuilder::LocaleImagesInventory images;
  images.icon = DeployInventoryBuilder::ImageFileInfo{"icon.png", 512, 512};
  for (int i = 1; i <= 6; ++i) images.phoneScreenshots.push_back({std::to_string(i) + "_de-DE.png", 1080, 1920});
  de.images = images;
  made.locales.push_back(de);
  DeployInventoryBuilder::LocaleInventory en = de;
  en.locale = "en-US";
  made.locales.push_back(en);
  return made;
}

class DeploySelectionTreeTest : public testing::WindowTest {};

TEST_F(DeploySelectionTreeTest, ClicksWriteOneLocaleAndTheScreenshotHeaderMarksASubset) {
  UploadSelection selection;  // full: maps absent
  DeploySelectionTree tree(
      true, home_, twoLocaleInventory(), [&] { return selection; }, [&](UploadSelection edited) { selection = std::move(edited); }, true,
      true);
  tree.resize(640, 900);
  tree.show();
  auto* expand = child<QAbstractButton>(&tree, "deploy-select-expand-android-de-DE");
  ASSERT_TRUE(expand);
  EXPECT_FALSE(child(&tree, "deploy-select-item-android-de-DE-text-title")->isVisibleTo(&tree));
  expand->click();
  EXPECT_TRUE(child(&tree, "deploy-select-item-android-de-DE-text-title")->isVisibleTo(&tree));
  EXPECT_FALSE(child(&tree, "deploy-select-item-android-de-DE-feature-graphic"));
  EXPECT_EQ(child<QLabel>(&tree, "deploy-select-summary-android-de-DE")->text(),
            QStringLiteral("text 5/5 · icon ✓ · feat ✓ · shots 6/6"));

  auto* shot3 = child<QCheckBox>(&tree, "deploy-select-item-android-de-DE-phoneScreenshots-3_de-DE.png");
  ASSERT_TRUE(shot3);
  EXPECT_TRUE(shot3->isChecked());
  shot3->click();
  ASSERT_TRUE(selection.images);
  EXPECT_FALSE(selection.text);
  EXPECT_EQ(selection.images->count("en-US"), 0U);
  EXPECT_EQ(selection.images->at("de-DE").phoneScreenshots->size(), 5U);
  // Each screenshot row carries a thumbnail; none of these files exist, so each says so.
  EXPECT_EQ(tree.findChildren<AsyncThumbnail*>(QStringLiteral("deploy-select-thumbnail")).size(), 12);
  auto* count = child<QLabel>(&tree, "deploy-select-count-android-de-DE-phoneScreenshots");
  EXPECT_EQ(count->text(), QStringLiteral("5/6"));
  auto* marker = child<QLabel>(&tree, "deploy-select-subset-android-de-DE-phoneScreenshots");
  EXPECT_TRUE(marker->isVisibleTo(&tree));
  EXPECT_EQ(marker->toolTip(), QStringLiteral("uploading a subset REPLACES the full set on Play Console, so the deploy uploads the whole set"));
  selectionShot(&tree, "deploy-selection-tree-subset");

  child<QPushButton>(&tree, "deploy-select-none-android-de-DE-phoneScreenshots")->click();
  EXPECT_EQ(count->text(), QStringLiteral("0/6"));
  EXPECT_FALSE(marker->isVisibleTo(&tree));
  EXPECT_FALSE(shot3->isChecked());

  // The text header's None keeps the changelogs; the locale's Clear empties them.
  child<QPushButton>(&tree, "deploy-select-none-android-de-DE-text")->click();
  EXPECT_TRUE(child<QCheckBox>(&tree, "deploy-select-item-android-de-DE-changelog-41")->isChecked());
  child<QPushButton>(&tree, "deploy-select-none-android-de-DE")->click();
  EXPECT_FALSE(child<QCheckBox>(&tree, "deploy-select-item-android-de-DE-changelog-41")->isChecked());
  EXPECT_EQ(child<QLabel>(&tree, "deploy-select-summary-android-de-DE")->text(),
            QStringLiteral("text 0/5 · icon ✗ · feat ✗ · shots 0/6"));
  EXPECT_EQ(child<QLabel>(&tree, "deploy-select-summary-android-en-US")->text(),
            QStringLiteral("text 5/5 · icon ✓ · feat ✓ · shots 6/6"));
  child<QPushButton>(&tree, "deploy-select-all-android-de-DE")->click();
  EXPECT_EQ(selection.images->at("de-DE").phoneScreenshots->size(), 6U);
}

TEST_F(DeploySelectionTreeTest, WithoutLocalesOnlyTheAabRowAndTheHintShowAndAnUnsupportedContractLocksTheAab) {
  auto empty = twoLocaleInventory();
  empty.locales.clear();
  UploadSelection selection;
  DeploySelectionTree tree(
      true, home_, empty, [&] { return selection; }, [&](UploadSelection edited) { selection = std::move(edited); }, true,
      false);
  auto* aab = child<QCheckBox>(&tree, "deploy-select-item-aab");
  ASSERT_TRUE(aab);
  EXPECT_TRUE(aab->isChecked());
  EXPECT_FALSE(aab->isEnabled());
  EXPECT_NE(child<QLabel>(&tree, "deploy-select-no-locales")->text().indexOf(QStringLiteral("play-console-questionnaires")), -1);

  DeploySelectionTree ios(
      false, home_, empty, [&] { return selection; }, [&](UploadSelection) {}, true, true);
  EXPECT_FALSE(child(&ios, "deploy-select-item-aab"));
  EXPECT_NE(child<QLabel>(&ios, "deploy-select-no-locales")->text().indexOf(QStringLiteral("ios/fastlane/metadata")), -1);
}

TEST_F(DeploySelectionTreeTest, HeaderCountsAreDimmedUnlessASubsetIsTicked) {
  struct Case {
    std::pair<int, int> count;
    bool subset;
  };
  for (const Case& c : {Case{{0, 5}, false}, Case{{5, 5}, false}, Case{{3, 5}, true}}) {
    SelectionSectionHeader header("k", "T", [] {}, [] {}, c.count, std::nullopt, "All", "None");
    EXPECT_EQ(child<QLabel>(&header, "deploy-select-subset-k")->isVisibleTo(&header), c.subset) << c.count.first;
    EXPECT_EQ(child<QLabel>(&header, "deploy-select-subset-k")->toolTip(),
              QStringLiteral("uploading a subset REPLACES the full set on the store, so the deploy uploads the whole set"));
  }
  SelectionSectionHeader plain("p", "T", [] {}, [] {}, std::nullopt, std::nullopt, "All", "None");
  EXPECT_FALSE(child(&plain, "deploy-select-count-p"));
}

class DeploySelectionSheetTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    world_ = std::make_unique<testing::DeployTabWorld>(home_);
    world_->writeFile(world_->project / "pubspec.yaml", "name: alpha\nversion: 1.2.3+41\n");
    world_->app.versionLocal = "1.2.3+41";
  }

  DeployConfirmSheet* openSheet(const std::string& lane) {
    tab_ = std::make_unique<DeployTab>(world_->backend(), world_->app, Platform::android);
    tab_->resize(1100, 820);
    tab_->show();
    EXPECT_TRUE(pumpUntil([&] { return tab_->model().lanesLoaded() && !tab_->model().preflightRunning(); }));
    child<QAbstractButton>(tab_.get(), "deploy-lane-" + lane)->click();
    EXPECT_TRUE(pumpUntil([&] { return tab_->confirmSheet() && tab_->confirmSheet()->contextLoaded(); }));
    return tab_->confirmSheet();
  }

  std::unique_ptr<testing::DeployTabWorld> world_;
  std::unique_ptr<DeployTab> tab_;
};

TEST_F(DeploySelectionSheetTest, AnUnmarkedFastfileOpensOntoTheCautionNoticeAndNoTree) {
  world_->fastfile("android", {"internal"});
  auto* sheet = openSheet("internal");
  ASSERT_TRUE(sheet);
  auto* header = child<QPushButton>(sheet, "deploy-confirm-show-selection");
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->isVisibleTo(sheet));
  header->click();
  ASSERT_TRUE(pumpUntil([&] { return child(sheet, "deploy-confirm-contract-notice") != nullptr; }));
  auto* notice = child<InlineNotice>(sheet, "deploy-confirm-contract-notice");
  EXPECT_TRUE(notice->titleLabel()->text().startsWith(QStringLiteral("Subset deploys disabled — Fastfile has no")));
  EXPECT_FALSE(child(sheet, "deploy-selection-tree"));
  selectionShot(sheet, "deploy-selection-unsupported");
}

TEST_F(DeploySelectionSheetTest, TheFirstSelectionTicksWhatIsOnDiskAndEditsReachThePlanAndTheSummary) {
  world_->writeFile(world_->project / "android/fastlane/Fastfile",
                    "TOVRIK_FASTFILE_VERSION = 1\nplatform :android do\n  lane :internal do\n  end\n  lane :production do\n  end\nend\n");
  auto* sheet = openSheet("internal");
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->selection());
  EXPECT_TRUE(sheet->selection()->aab);
  const QString before = child<QLabel>(sheet, "deploy-confirm-selection-summary")->text();
  EXPECT_FALSE(before.isEmpty());
  EXPECT_EQ(before.toStdString(), sheet->selectionSummaryText());

  child<QPushButton>(sheet, "deploy-confirm-show-selection")->click();
  ASSERT_TRUE(sheet->selectionTreeShown());
  auto* aab = child<QCheckBox>(sheet, "deploy-select-item-aab");
  ASSERT_TRUE(aab);
  aab->click();
  EXPECT_FALSE(sheet->selection()->aab);
  EXPECT_NE(child<QLabel>(sheet, "deploy-confirm-selection-summary")->text(), before);
  ASSERT_TRUE(sheet->currentPlan()->request.selection);
  EXPECT_FALSE(sheet->currentPlan()->request.selection->aab);
  selectionShot(sheet, "deploy-selection-open");

  // Closing keeps the edit; reopening shows it again.
  child<QPushButton>(sheet, "deploy-confirm-show-selection")->click();
  child<QPushButton>(sheet, "deploy-confirm-show-selection")->click();
  ASSERT_TRUE(pumpUntil([&] { return child<QCheckBox>(sheet, "deploy-select-item-aab") != nullptr; }));
  EXPECT_FALSE(sheet->selection()->aab);
}

TEST_F(DeploySelectionSheetTest, ProductionStartsWithNothingTicked) {
  world_->writeFile(world_->project / "android/fastlane/Fastfile",
                    "TOVRIK_FASTFILE_VERSION = 1\nplatform :android do\n  lane :production do\n  end\nend\n");
  auto* sheet = openSheet("production");
  ASSERT_TRUE(sheet && sheet->selection());
  EXPECT_FALSE(sheet->selection()->aab);
  child<QPushButton>(sheet, "deploy-confirm-show-selection")->click();
  ASSERT_TRUE(pumpUntil([&] { return child<QCheckBox>(sheet, "deploy-select-item-aab") != nullptr; }));
  EXPECT_FALSE(child<QCheckBox>(sheet, "deploy-select-item-aab")->isChecked());
}

}  // namespace
}  // namespace tw
