// The confirmation sheet's sections, texts and footer per lane, and the Android upload preview,
// offscreen over a real project folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "TWCore/Digest.hpp"
#include "Tidewell/Window/Kit/Controls/TWSlider.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployConfirmSheet.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTab.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabModel.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployUploadPreview.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployUploadPreviewView.hpp"
#include "tests/Window/Screens/Deploy/DeployTabTestKit.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;

template <class T = QWidget>
T* sheetChild(QWidget* root, const std::string& name) {
  return root->findChild<T*>(QString::fromStdString(name));
}

void layoutShot(QWidget* widget, const std::string& name) {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  testing::saveScreenshot(widget, name);
}

// Scrolls the sheet's body so that the named section is in the picture.
void scrollTo(QWidget* sheet, const std::string& name) {
  QCoreApplication::processEvents();
  sheet->findChild<QScrollArea*>(QStringLiteral("deploy-confirm-scroll"))->ensureWidgetVisible(sheetChild(sheet, name));
}

bool sectionShown(QWidget* sheet, const std::string& name) {
  auto* widget = sheetChild(sheet, name);
  return widget && widget->isVisibleTo(sheet);
}

TEST(DeployConfirmTexts, EachLaneSaysWhatRunsAndHowLongItTakes) {
  struct Case {
    std::string lane;
    bool ios;
    std::string summary;
    std::string duration;
    bool explained;
  };
  const std::vector<Case> cases{
      {"internal", false, "Will run bundle exec fastlane internal in alpha/android. Builds AAB then uploads to Play Console.",
       "~2–4 min typical", false},
      {"metadata_only", false,
       "Will run bundle exec fastlane metadata_only in alpha/android. Listing text + images uploaded; no AAB rebuild.",
       "~30s typical", false},
      {"production", false, "Will run bundle exec fastlane production in alpha/android. Builds AAB then uploads to Play Console.",
       "~2–4 min typical", false},
      {"ios_metadata_only", true, "Will run bundle exec fastlane ios_metadata_only in alpha/ios.", "~1–3 min", false},
      {"ios_testflight", true,
       "Will run bundle exec fastlane ios_testflight in alpha/ios. Builds IPA then uploads to App Store Connect.",
       "~3–6 min build, then TestFlight processes for 10–30 min", true},
      {"ios_app_store", true,
       "Will run bundle exec fastlane ios_app_store in alpha/ios. Builds IPA then uploads to App Store Connect.", "~4–7 min",
       true},
      {"ios_promote_to_production", true, "Will run bundle exec fastlane ios_promote_to_production in alpha/ios.",
       "~1 min to submit; Apple review takes 24–48 h", true},
  };
  for (const Case& c : cases) {
    const auto lane = DeployLane::lane(c.lane);
    ASSERT_TRUE(lane) << c.lane;
    EXPECT_EQ(DeployConfirmSheet::commandSummary("alpha", *lane, c.ios), c.summary);
    EXPECT_EQ(DeployConfirmSheet::typicalDuration(c.lane), c.duration);
    EXPECT_EQ(DeployConfirmSheet::laneExplanation(c.lane).has_value(), c.explained) << c.lane;
  }
}

class DeployConfirmLayoutTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The listing is hashed while the sheet reads it on a pool thread; OpenSSL sets itself up on
    // first use and would leave that thread's error state behind, so it does so here instead.
    sha256Hex("");
    world_ = std::make_unique<testing::DeployTabWorld>(home_);
    world_->writeFile(world_->project / "pubspec.yaml", "name: alpha\nversion: 1.2.3+41\n");
    world_->app.versionLocal = "1.2.3+41";
    world_->writeFile(world_->project / "android/fastlane/Fastfile",
                      "TOVRIK_FASTFILE_VERSION = 1\nplatform :android do\n  lane :internal do\n  end\n"
                      "  lane :production do\n  end\nend\n");
    world_->writeFile(world_->project / "ios/fastlane/Fastfile",
                      "TOVRIK_IOS_FASTFILE_VERSION = 5\nplatform :ios do\n  lane :ios_app_store do\n  end\nend\n");
    const auto listing = world_->project / "android/fastlane/metadata/android/en-US";
    world_->writeFile(listing / "title.txt", "Alpha\n");
    world_->writeFile(listing / "full_description.txt", "All about Alpha.\n");
    world_->writeFile(listing / "changelogs/41.txt", "Fixes.\n");
  }

  DeployConfirmSheet* openSheet(const std::string& lane, Platform platform = Platform::android) {
    tab_ = std::make_unique<DeployTab>(world_->backend(), world_->app, platform);
    tab_->resize(1100, 820);
    tab_->show();
    EXPECT_TRUE(pumpUntil([&] { return tab_->model().lanesLoaded() && !tab_->model().preflightRunning(); }));
    sheetChild<QAbstractButton>(tab_.get(), "deploy-lane-" + lane)->click();
    return tab_->confirmSheet();
  }

  std::unique_ptr<testing::DeployTabWorld> world_;
  std::unique_ptr<DeployTab> tab_;
};

TEST_F(DeployConfirmLayoutTest, AnInternalSheetShowsThePreviewOfWhatLandsOnPlay) {
  auto* sheet = openSheet("internal");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheetChild<QPushButton>(sheet, "deploy-confirm")->text(), QStringLiteral("Deploy Internal"));
  EXPECT_EQ(sheetChild<QLabel>(sheet, "deploy-confirm-duration")->text(), QStringLiteral("~2–4 min typical"));
  EXPECT_FALSE(sheetChild(sheet, "deploy-confirm-destructive"));
  EXPECT_FALSE(sheetChild(sheet, "deploy-confirm-rollout"));
  EXPECT_FALSE(sheetChild(sheet, "deploy-type-to-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return sheet->contextLoaded(); }));
  EXPECT_FALSE(sectionShown(sheet, "deploy-upload-preview-skeleton"));
  ASSERT_TRUE(sectionShown(sheet, "deploy-upload-preview"));
  EXPECT_EQ(sheetChild<QLabel>(sheet, "deploy-preview-track")->text(), QStringLiteral("Track: internal"));
  EXPECT_EQ(sheetChild<QLabel>(sheet, "deploy-preview-aab")->text(), QStringLiteral("rebuild + upload"));
  EXPECT_EQ(sheetChild<QLabel>(sheet, "deploy-preview-locales")->text(), QStringLiteral("en-US: title, full · cl×1"));
  // The version field starts at the automatic bump, so nothing reads as custom.
  EXPECT_EQ(sheetChild<QLineEdit>(sheet, "deploy-confirm-version")->text(), QStringLiteral("1.2.4+42"));
  EXPECT_FALSE(sectionShown(sheet, "deploy-confirm-custom-badge"));
  scrollTo(sheet, "deploy-upload-preview");
  layoutShot(sheet, "deploy-preview-internal");

  // A typed version is custom until reset; unticking the bump hides the row but keeps the text.
  sheetChild<QLineEdit>(sheet, "deploy-confirm-version")->setText(QStringLiteral("2.0.0+50"));
  EXPECT_TRUE(sectionShown(sheet, "deploy-confirm-custom-badge"));
  sheetChild<QCheckBox>(sheet, "deploy-confirm-bump-version")->click();
  EXPECT_FALSE(sectionShown(sheet, "deploy-confirm-version"));
  sheetChild<QCheckBox>(sheet, "deploy-confirm-bump-version")->click();
  EXPECT_EQ(sheetChild<QLineEdit>(sheet, "deploy-confirm-version")->text(), QStringLiteral("2.0.0+50"));
  sheetChild<QPushButton>(sheet, "deploy-confirm-reset-version")->click();
  EXPECT_EQ(sheetChild<QLineEdit>(sheet, "deploy-confirm-version")->text(), QStringLiteral("1.2.4+42"));
  EXPECT_FALSE(sectionShown(sheet, "deploy-confirm-reset-version"));

  // Unticking the AAB in the tree reaches the preview at once.
  sheetChild<QPushButton>(sheet, "deploy-confirm-show-selection")->click();
  sheetChild<QCheckBox>(sheet, "deploy-select-item-aab")->click();
  EXPECT_EQ(sheetChild<QLabel>(sheet, "deploy-preview-aab")->text(), QStringLiteral("not uploaded"));
}

TEST_F(DeployConfirmLayoutTest, ProductionShipsTheRolloutShareAndWaitsForASelection) {
  auto* sheet = openSheet("production");
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheetChild(sheet, "deploy-confirm-destructive"));
  ASSERT_TRUE(pumpUntil([&] { return sheet->contextLoaded(); }));
  EXPECT_EQ(sheetChild<QLabel>(sheet, "deploy-confirm-rollout-value")->text(), QStringLiteral("100%"));
  EXPECT_EQ(sheetChild<QLabel>(sheet, "deploy-preview-track")->text(), QStringLiteral("Track: production · Rollout: 100%"));
  // Production starts with nothing ticked: the selection notice says so and no locale uploads.
  ASSERT_TRUE(sectionShown(sheet, "deploy-confirm-selection-notice"));
  EXPECT_FALSE(sectionShown(sheet, "deploy-preview-locales"));

  auto* slider = sheetChild<TWSlider>(sheet, "deploy-confirm-rollout-pct");
  ASSERT_TRUE(slider);
  for (double wished : {0.0, 3.0, 101.0, 37.0}) slider->setValue(wished);
  EXPECT_EQ(sheetChild<QLabel>(sheet, "deploy-confirm-rollout-value")->text(), QStringLiteral("35%"));
  EXPECT_EQ(sheetChild<QLabel>(sheet, "deploy-preview-track")->text(), QStringLiteral("Track: production · Rollout: 35%"));
  EXPECT_DOUBLE_EQ(*sheet->currentPlan()->request.rollout, 0.35);
  sheetChild<QPushButton>(sheet, "deploy-confirm-show-selection")->click();
  sheetChild<QPushButton>(sheet, "deploy-select-all-android-en-US")->click();
  EXPECT_FALSE(sectionShown(sheet, "deploy-confirm-selection-notice"));
  EXPECT_EQ(sheetChild<QLabel>(sheet, "deploy-preview-locales")->text(), QStringLiteral("en-US: title, full · cl×1"));
  scrollTo(sheet, "deploy-upload-preview");
  layoutShot(sheet, "deploy-preview-production");
}

TEST_F(DeployConfirmLayoutTest, AnAppStoreSheetOffersCategoriesThatRewriteTheSelection) {
  auto* sheet = openSheet("ios_app_store", Platform::ios);
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(pumpUntil([&] { return sheet->contextLoaded(); }));
  EXPECT_EQ(sheetChild<QLabel>(sheet, "deploy-confirm-duration")->text(), QStringLiteral("~4–7 min"));
  for (const char* name : {"deploy-confirm-ios-identity", "deploy-confirm-version-bump", "deploy-confirm-what-to-upload",
                           "deploy-confirm-show-selection", "deploy-confirm-lane-explanation"})
    EXPECT_TRUE(sectionShown(sheet, name)) << name;
  EXPECT_FALSE(sheetChild(sheet, "deploy-upload-preview"));
  EXPECT_FALSE(sheetChild(sheet, "deploy-upload-preview-skeleton"));
  EXPECT_FALSE(sectionShown(sheet, "deploy-confirm-categories-hint"));
  ASSERT_TRUE(sheet->selection());

  sheetChild<QCheckBox>(sheet, "deploy-confirm-upload-metadata")->click();
  EXPECT_TRUE(sectionShown(sheet, "deploy-confirm-categories-hint"));
  ASSERT_TRUE(sheet->selection()->iosGlobal);
  EXPECT_FALSE(sheet->selection()->iosGlobal->copyright);
  sheetChild<QCheckBox>(sheet, "deploy-confirm-upload-screenshots")->click();
  // The App Store lane still builds and uploads the binary, so something is left to upload.
  EXPECT_FALSE(sectionShown(sheet, "deploy-confirm-nothing-to-upload"));
  QStringList details;
  for (auto* label : sheetChild<QWidget>(sheet, "deploy-diff-table")->findChildren<QLabel*>(QStringLiteral("deploy-diff-detail")))
    details << label->text();
  EXPECT_TRUE(details.contains(QStringLiteral("binary only (no metadata, no screenshots, no submission)")))
      << details.join(QStringLiteral(" | ")).toStdString();

  sheetChild<QPushButton>(sheet, "deploy-confirm-show-selection")->click();
  ASSERT_TRUE(pumpUntil([&] { return sheetChild(sheet, "deploy-select-item-ios-global-copyright") != nullptr; }));
  EXPECT_FALSE(sheetChild<QCheckBox>(sheet, "deploy-select-item-ios-global-copyright")->isChecked());
  layoutShot(sheet, "deploy-selection-ios-sheet");
}

TEST(DeployUploadPreviewView, ShowsTheLinesOfItsPreview) {
  testing::offscreenApplication();
  DeployUploadPreview preview;
  preview.laneID = "beta";
  preview.selection.aab = false;
  DeployInventoryBuilder::LocaleInventory locale;
  locale.locale = "<b>de-DE</b>";
  locale.text = {{"title", true}};
  preview.inventory.locales = {locale};
  DeployUploadPreviewView view;
  view.setPreview(preview);
  view.resize(520, view.sizeHint().height());
  EXPECT_EQ(sheetChild<QLabel>(&view, "deploy-preview-track")->text(), QStringLiteral("Track: beta"));
  EXPECT_EQ(sheetChild<QLabel>(&view, "deploy-preview-aab")->text(), QStringLiteral("not uploaded"));
  auto* locales = sheetChild<QLabel>(&view, "deploy-preview-locales");
  EXPECT_EQ(locales->text(), QStringLiteral("<b>de-DE</b>: title"));
  EXPECT_EQ(locales->textFormat(), Qt::PlainText);
  layoutShot(&view, "deploy-preview-beta");
}

}  // namespace
}  // namespace tw
