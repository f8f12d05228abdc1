// The iOS selection tree offscreen: the copyright and App Review sections, a locale panel's texts,
// icon and screenshot groups with their thumbnails, all writing the sheet's selection.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <filesystem>

#include "TWDomain/Assets/AssetSlots.hpp"
#include "TWDomain/Assets/AssetStore.hpp"
#include "Tidewell/Window/Kit/AsyncThumbnail.hpp"
#include "Tidewell/Window/Screens/Deploy/DeploySelectionTree.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using DeployInventoryBuilder::ImageFileInfo;
using Names = std::vector<std::string>;

template <class T = QWidget>
T* iosTreeChild(QWidget* root, const std::string& name) {
  return root->findChild<T*>(QString::fromStdString(name));
}

DeployInventoryBuilder::LocaleInventory iosTreeLocale(const std::string& code) {
  DeployInventoryBuilder::LocaleInventory made;
  made.locale = code;
  made.text = {{"name", true}, {"description", true}, {"privacy_url", false}};
  DeployInventoryBuilder::LocaleIosImagesInventory images;
  images.appStoreIcon1024 = ImageFileInfo{"icon.png", 1024, 1024};
  images.iphone69Screenshots = {{"1_home.png", 1290, 2796}, {"2_list.png", 1290, 2796}};
  images.iphone65Screenshots = {{"1_home.png", 1242, 2688}, {"2_list.png", 1242, 2688}, {"3_more.png", 1242, 2688}};
  made.iosImages = images;
  return made;
}

class DeployIosSelectionTreeTest : public testing::WindowTest {
 protected:
  std::unique_ptr<DeploySelectionTree> makeTree(std::vector<DeployInventoryBuilder::LocaleInventory> locales) {
    DeployInventoryBuilder::DeployInventory inventory;
    inventory.appId = "alpha";
    inventory.contract.supported = true;
    inventory.locales = std::move(locales);
    auto tree = std::make_unique<DeploySelectionTree>(
        false, home_, inventory, [this] { return selection_; },
        [this](UploadSelection edited) { selection_ = std::move(edited); }, true, true);
    tree->resize(640, 1200);
    tree->show();
    return tree;
  }

  UploadSelection selection_;
};

TEST_F(DeployIosSelectionTreeTest, GlobalAndReviewSectionsWriteTheirMembersOnly) {
  auto tree = makeTree({});
  EXPECT_FALSE(iosTreeChild(tree.get(), "deploy-select-item-aab"));
  auto* copyright = iosTreeChild<QCheckBox>(tree.get(), "deploy-select-item-ios-global-copyright");
  ASSERT_TRUE(copyright);
  EXPECT_TRUE(copyright->isChecked());
  for (const char* key : {"first_name", "last_name", "phone_number", "email_address", "demo_account_required",
                          "demo_user", "demo_password", "notes"}) {
    auto* row = iosTreeChild<QCheckBox>(tree.get(), std::string("deploy-select-item-ios-review-") + key);
    ASSERT_TRUE(row) << key;
    EXPECT_TRUE(row->isChecked()) << key;
  }
  EXPECT_FALSE(selection_.iosGlobal);
  EXPECT_FALSE(selection_.iosReviewInfo);

  copyright->click();
  EXPECT_EQ(selection_.iosGlobal, IosGlobalSelection{false});
  iosTreeChild<QPushButton>(tree.get(), "deploy-select-none-ios-review-info")->click();
  iosTreeChild<QCheckBox>(tree.get(), "deploy-select-item-ios-review-demo_password")->click();
  IosReviewInfoSelection onlyPassword{false, false, false, false, false, false, true, false};
  EXPECT_EQ(selection_.iosReviewInfo, onlyPassword);
  EXPECT_FALSE(iosTreeChild<QCheckBox>(tree.get(), "deploy-select-item-ios-review-notes")->isChecked());
  EXPECT_FALSE(selection_.iosText);
  EXPECT_FALSE(selection_.iosImages);
  EXPECT_NE(iosTreeChild<QLabel>(tree.get(), "deploy-select-no-locales")->text().indexOf(QStringLiteral("ios/fastlane")), -1);
  testing::saveScreenshot(tree.get(), "deploy-selection-ios-sections");
}

TEST_F(DeployIosSelectionTreeTest, ALocalePanelShowsItsSetsAndWritesItsOwnEntries) {
  // One real published file, so its row draws a thumbnail; a locale code that names no folder
  // inside the project leaves its rows with the generic symbol.
  const auto spec = AssetSlots::spec(Platform::ios, "iphone69Screenshots");
  ASSERT_TRUE(spec);
  const auto folder = AssetStore(home_).publishDirectory(Platform::ios, "en-US", *spec);
  std::filesystem::create_directories(folder);
  QImage image(129, 280, QImage::Format_RGB32);
  image.fill(QColor(30, 120, 200));
  ASSERT_TRUE(image.save(QString::fromStdString((folder / "1_home.png").string())));

  auto tree = makeTree({iosTreeLocale("en-US"), iosTreeLocale("../elsewhere")});
  auto* summary = iosTreeChild<QLabel>(tree.get(), "deploy-select-summary-ios-en-US");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->text(), QStringLiteral("text 9/9 · shots 2/5"));
  iosTreeChild<QAbstractButton>(tree.get(), "deploy-select-expand-ios-en-US")->click();

  // Only the sets with files on disk show, in order, with the default ticks.
  EXPECT_TRUE(iosTreeChild(tree.get(), "deploy-select-header-ios-en-US-iphone69Screenshots"));
  EXPECT_FALSE(iosTreeChild(tree.get(), "deploy-select-header-ios-en-US-ipad13Screenshots"));
  EXPECT_EQ(iosTreeChild<QLabel>(tree.get(), "deploy-select-count-ios-en-US-iphone69Screenshots")->text(), QStringLiteral("2/2"));
  EXPECT_EQ(iosTreeChild<QLabel>(tree.get(), "deploy-select-count-ios-en-US-iphone65Screenshots")->text(), QStringLiteral("0/3"));
  EXPECT_NE(iosTreeChild<QCheckBox>(tree.get(), "deploy-select-item-ios-en-US-text-subtitle")->text().indexOf(QStringLiteral("(empty on disk)")), -1);
  const QString privacy = iosTreeChild<QCheckBox>(tree.get(), "deploy-select-item-ios-en-US-text-privacy_url")->text();
  EXPECT_NE(privacy.indexOf(QStringLiteral("answers.json")), -1);
  EXPECT_EQ(privacy.indexOf(QStringLiteral("(empty on disk)")), -1);
  EXPECT_EQ(iosTreeChild<QCheckBox>(tree.get(), "deploy-select-item-ios-en-US-appstore-icon")->text(),
            QStringLiteral("appstore_icon (1024×1024)"));

  iosTreeChild<QCheckBox>(tree.get(), "deploy-select-item-ios-en-US-iphone65Screenshots-2_list.png")->click();
  ASSERT_TRUE(selection_.iosImages);
  EXPECT_EQ(selection_.iosImages->at("en-US").iphone65Screenshots, Names{"2_list.png"});
  EXPECT_EQ(selection_.iosImages->count("../elsewhere"), 0U);
  EXPECT_EQ(iosTreeChild<QLabel>(tree.get(), "deploy-select-count-ios-en-US-iphone65Screenshots")->text(), QStringLiteral("1/3"));
  EXPECT_TRUE(iosTreeChild(tree.get(), "deploy-select-subset-ios-en-US-iphone65Screenshots")->isVisibleTo(tree.get()));
  EXPECT_EQ(summary->text(), QStringLiteral("text 9/9 · shots 3/5"));

  ASSERT_TRUE(pumpUntil([&] {
    for (auto* thumbnail : tree->findChildren<AsyncThumbnail*>(QStringLiteral("deploy-select-thumbnail")))
      if (thumbnail->loaded()) return true;
    return false;
  }));
  auto* loaded = tree->findChildren<AsyncThumbnail*>(QStringLiteral("deploy-select-thumbnail")).front();
  EXPECT_EQ(loaded->size(), QSize(18, 40));
  EXPECT_EQ(tree->findChildren<QLabel*>(QStringLiteral("deploy-select-thumbnail-symbol")).size(), 5);
  testing::saveScreenshot(tree.get(), "deploy-selection-ios-locale");

  // Clear, then Select all, on the locale header; the text header's None keeps the images.
  iosTreeChild<QPushButton>(tree.get(), "deploy-select-none-ios-en-US")->click();
  EXPECT_EQ(summary->text(), QStringLiteral("text 0/9 · shots 0/5"));
  iosTreeChild<QPushButton>(tree.get(), "deploy-select-all-ios-en-US")->click();
  EXPECT_EQ(summary->text(), QStringLiteral("text 9/9 · shots 5/5"));
  iosTreeChild<QPushButton>(tree.get(), "deploy-select-none-ios-en-US-text")->click();
  EXPECT_EQ(summary->text(), QStringLiteral("text 0/9 · shots 5/5"));
  EXPECT_TRUE(iosTreeChild<QCheckBox>(tree.get(), "deploy-select-item-ios-en-US-appstore-icon")->isChecked());
}

}  // namespace
}  // namespace tw
