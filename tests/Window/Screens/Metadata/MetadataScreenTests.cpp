// The Metadata tab's screen, offscreen over a real project folder and the real container, driven
// by object names; each state is saved as build-test/screenshots/metadata-<state>.png.
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "TWDomain/Metadata/MetadataPushService.hpp"
#include "TWDomain/StoreSync/PulledListingRecord.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataFieldCard.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataScreen.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataTabModel.hpp"
#include "tests/Window/Screens/Metadata/MetadataTestProject.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using testing::saveScreenshot;

class MetadataScreenTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open(false);
    project_.root = home_ / "projects" / "alpha";
    std::filesystem::create_directories(project_.root);
  }
  void TearDown() override {
    screen_.reset();
    WindowTest::TearDown();
  }

  MetadataScreen& show(Platform platform) {
    screen_ = std::make_unique<MetadataScreen>(services_, project_.app(), platform);
    screen_->resize(980, 900);
    screen_->show();
    EXPECT_TRUE(pumpUntil([&] { return !screen_->model().isStale(); }));
    return *screen_;
  }

  // Screenshots first apply the layouts still pending (cards grow when a notice appears).
  void laidOut() const {
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }

  bool visible(const char* name) const {
    auto* widget = child(name);
    return widget && widget->isVisible();
  }

  template <class T = QWidget>
  T* child(const char* name) const {
    return screen_->findChild<T*>(QString::fromLatin1(name));
  }

  testing::MetadataTestProject project_;
  std::unique_ptr<MetadataScreen> screen_;
};

TEST_F(MetadataScreenTest, BeforeTheFirstLoadTheSkeletonStandsInForTheListing) {
  project_.androidListing("en-US");
  screen_ = std::make_unique<MetadataScreen>(services_, project_.app(), Platform::android);
  screen_->resize(980, 700);
  ASSERT_NE(child("metadata-skeleton"), nullptr);  // not shown yet: nothing loads
  EXPECT_EQ(child("metadata-listing"), nullptr);
  saveScreenshot(screen_.get(), "metadata-skeleton");
  screen_->show();
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-listing"); }));
  EXPECT_EQ(child("metadata-skeleton"), nullptr);
}

TEST_F(MetadataScreenTest, AnAndroidListingShowsItsFourFieldsAndWritesAnEditAfterThePause) {
  project_.androidListing("en-US");
  project_.androidListing("de-DE", "Alpha Notizen");
  auto& screen = show(Platform::android);
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-listing"); }));
  for (const char* name : {"metadata-field-title", "metadata-field-short", "metadata-field-full", "metadata-field-changelog"}) {
    EXPECT_NE(child(name), nullptr) << name;
  }
  EXPECT_EQ(screen.findChildren<MetadataFieldCard*>().size(), 4u);
  EXPECT_EQ(child<QLabel>("metadata-folder")->text(), "android/fastlane/metadata/android/en-US/");
  ASSERT_NE(child("metadata-locale-tab-de-de"), nullptr);
  EXPECT_EQ(child<QPushButton>("metadata-push")->text(), "Push to Play");
  laidOut();
  saveScreenshot(&screen, "metadata-android-listing");

  auto* title = child<QLineEdit>("metadata-field-title");
  EXPECT_EQ(title->text(), "Alpha Notes");
  title->setFocus();
  title->end(false);
  QTest::keyClicks(title, " Pro");
  EXPECT_EQ(child<QLabel>("metadata-status-title")->text(), "unsaved");
  ASSERT_TRUE(pumpUntil([&] { return project_.read("android/fastlane/metadata/android/en-US/title.txt") == "Alpha Notes Pro"; }));
  ASSERT_TRUE(pumpUntil([&] { return child<QLabel>("metadata-status-title")->text().startsWith("saved"); }));

  // Another locale: the old cards stay, dimmed, until the new listing is in.
  child<QPushButton>("metadata-locale-tab-de-de")->click();
  EXPECT_EQ(screen.model().locale(), "de-DE");
  ASSERT_TRUE(pumpUntil([&] { return child<QLineEdit>("metadata-field-title")->text() == "Alpha Notizen"; }));
  EXPECT_EQ(child<QLabel>("metadata-folder")->text(), "android/fastlane/metadata/android/de-DE/");
}

TEST_F(MetadataScreenTest, NoListingOffersToCreateTheLocalesFiles) {
  auto& screen = show(Platform::android);
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-missing-listing"); }));
  laidOut();
  saveScreenshot(&screen, "metadata-no-listing");
  child<QPushButton>("metadata-scaffold-locale")->click();
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-listing"); }));
  EXPECT_TRUE(std::filesystem::exists(project_.root / "android/fastlane/metadata/android/en-US/title.txt"));
}

TEST_F(MetadataScreenTest, AnIosListingOverTheLimitIsNotWrittenAndDivergencesAreMarked) {
  project_.iosListing("en-US");
  const std::string longName = "Alpha Notes for Teams and Families";  // 34 > 30
  project_.write("ios/fastlane/metadata/en-US/name.txt", "Alpha");
  AscPullLastStore::write(root_, "com.example.alpha", "live", {{"en-US", {{"description", "The store's text"}}}},
                          Instant::clock::now());
  auto& screen = show(Platform::ios);
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-listing"); }));
  EXPECT_EQ(child("metadata-listing")->findChildren<MetadataFieldCard*>().size(), 8u);
  EXPECT_EQ(child("metadata-app-wide")->findChildren<MetadataFieldCard*>().size(), 8u);
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-divergence-chip"); }));
  ASSERT_NE(child("metadata-divergence-description"), nullptr);

  auto* name = child<QLineEdit>("metadata-field-name");
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, QString::fromStdString(longName));
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-over-limit-name"); }));
  EXPECT_NE(child<InlineNotice>("metadata-over-limit-name")->detailLabel()->text().indexOf("by 4"), -1);
  EXPECT_NE(child<InlineNotice>("metadata-over-limit-name")->detailLabel()->text().indexOf("App Store Connect"), -1);
  EXPECT_FALSE(child<QPushButton>("metadata-save-name")->isEnabled());
  laidOut();
  saveScreenshot(&screen, "metadata-ios-over-limit");
  QTest::qWait(MetadataFieldSession::autosaveDelayMs * 2);
  EXPECT_EQ(project_.read("ios/fastlane/metadata/en-US/name.txt"), "Alpha");
}

TEST_F(MetadataScreenTest, AFileChangedOnDiskUnderAnEditShowsTheConflictUntilReloaded) {
  project_.androidListing("en-US");
  auto& screen = show(Platform::android);
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-listing"); }));
  project_.write("android/fastlane/metadata/android/en-US/short_description.txt", "Changed by a pull");
  auto* shortText = child<QPlainTextEdit>("metadata-field-short");
  shortText->setFocus();
  QTest::keyClicks(shortText, " and more");
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-conflict-short"); }));
  EXPECT_EQ(project_.read("android/fastlane/metadata/android/en-US/short_description.txt"), "Changed by a pull");
  laidOut();
  saveScreenshot(&screen, "metadata-conflict");
  child<QPushButton>("metadata-reload-short")->click();
  ASSERT_TRUE(pumpUntil([&] { return child("metadata-conflict-short") == nullptr; }));
  EXPECT_EQ(child<QPlainTextEdit>("metadata-field-short")->toPlainText(), "Changed by a pull");
}

TEST_F(MetadataScreenTest, CrLfFilesStayByteIdenticalAfterOpeningTheTab) {
  project_.androidListing("en-US");
  project_.write("android/fastlane/metadata/android/en-US/full_description.txt", "First line\r\nSecond line\r\n");
  auto& screen = show(Platform::android);
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-listing"); }));
  EXPECT_EQ(child<QPlainTextEdit>("metadata-field-full")->toPlainText(), "First line\nSecond line\n");
  screen.model().load();
  QTest::qWait(MetadataFieldSession::autosaveDelayMs * 3);
  EXPECT_EQ(project_.read("android/fastlane/metadata/android/en-US/full_description.txt"), "First line\r\nSecond line\r\n");
  EXPECT_EQ(child<QLabel>("metadata-status-full")->text(), "saved");
}

TEST_F(MetadataScreenTest, PushShowsTheConfirmationWithTheFieldsAndPushesOnConfirm) {
  std::atomic<int> pushes{0};
  auto& deps = services_->metadataPush->deps;
  deps.playCredentialsConfigured = [] { return true; };
  deps.androidApplicationId = [](const std::filesystem::path&) { return std::optional<std::string>("com.example.alpha"); };
  deps.pushPlayListing = [&](const std::string&, const std::string&, const std::map<std::string, std::string>&) {
    ++pushes;
    return std::string("commit");
  };
  project_.androidListing("en-US");
  auto& screen = show(Platform::android);
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-listing"); }));
  child<QPushButton>("metadata-push")->click();
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-push-confirm"); }));
  saveScreenshot(screen.findChild<QPushButton*>("metadata-push-confirm")->window(), "metadata-push-confirmation");
  child<QPushButton>("metadata-push-confirm")->click();
  ASSERT_TRUE(pumpUntil([&] { return pushes.load() == 1 && !screen.model().pushing(); }));
  EXPECT_EQ(child<QPushButton>("metadata-push")->text(), "Push to Play");
}

// Runs in a process of its own (the Trash follows the first XDG folder a process sees).
TEST_F(MetadataScreenTest, DeletingALocaleAsksFirstAndMovesItsFolderAway) {
  project_.androidListing("en-US");
  project_.androidListing("pt-BR");
  show(Platform::android);
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-locale-tab-pt-br"); }));
  child<QPushButton>("metadata-delete-locale-pt-br")->click();
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-delete-locale-confirm"); }));
  child<QPushButton>("metadata-delete-locale-confirm")->click();
  ASSERT_TRUE(pumpUntil([&] { return child("metadata-locale-tab-pt-br") == nullptr; }));
  EXPECT_FALSE(std::filesystem::exists(project_.root / "android/fastlane/metadata/android/pt-BR"));
  EXPECT_TRUE(std::filesystem::exists(project_.root / "android/fastlane/metadata/android/en-US"));
}

TEST_F(MetadataScreenTest, TheAddLocaleSheetOffersMissingStoreCodesByName) {
  project_.iosListing("en-US");
  auto& screen = show(Platform::ios);
  child<QPushButton>("metadata-add-locale")->click();
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-add-locale-picker"); }));
  auto* picker = child<QComboBox>("metadata-add-locale-picker");
  EXPECT_EQ(picker->count(), 38);  // 39 App Store languages less en-US
  const int german = picker->findData(QStringLiteral("de-DE"));
  ASSERT_GE(german, 0);
  EXPECT_EQ(picker->itemText(german), "German — de-DE");
  picker->setCurrentIndex(german);
  child<QPushButton>("metadata-add-locale-confirm")->click();
  ASSERT_TRUE(pumpUntil([&] { return screen.model().loadedLocale() == "de-DE"; }));
  EXPECT_TRUE(std::filesystem::is_directory(project_.root / "ios/fastlane/metadata/de-DE"));
}

TEST_F(MetadataScreenTest, ThePrivacyCardChecksAndSavesTheUrl) {
  project_.androidListing("en-US");
  auto& screen = show(Platform::android);
  EXPECT_EQ(child<StatusBadge>("metadata-privacy-status")->text(), "Not set");
  child<QPushButton>("metadata-privacy-url-edit")->click();
  ASSERT_NE(child("metadata-privacy-url-field"), nullptr);
  QTest::keyClicks(child<QLineEdit>("metadata-privacy-url-field"), "ftp://example.com/<b>privacy</b>");
  child<QPushButton>("metadata-privacy-url-save")->click();
  ASSERT_TRUE(pumpUntil([&] { return visible("metadata-privacy-url-error"); }));
  EXPECT_EQ(child<QLabel>("metadata-privacy-url-error")->text(), "URL must start with http:// or https://");
  laidOut();
  saveScreenshot(&screen, "metadata-privacy-edit");
  auto* field = child<QLineEdit>("metadata-privacy-url-field");
  field->clear();
  QTest::keyClicks(field, " https://example.com/privacy ");
  child<QPushButton>("metadata-privacy-url-save")->click();
  ASSERT_TRUE(pumpUntil([&] { return child("metadata-privacy-url-field") == nullptr; }));
  const auto answers = QuestionnairesService::answersFile(project_.root, "android");
  EXPECT_NE(project_.read(std::filesystem::relative(answers, project_.root).string()).find("\"https://example.com/privacy\""),
            std::string::npos);

  // "Generate & Publish" opens the privacy-policy sheet for the tab's locale.
  auto* generate = child<QPushButton>("metadata-privacy-generate");
  ASSERT_NE(generate, nullptr);
  EXPECT_EQ(generate->toolTip().toStdString(),
            "Write a privacy policy for en-US (publishing needs GitHub Pages — Settings → GitHub Pages)");
  generate->click();
  QWidget* sheet = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (sheet = screen.findChild<QWidget*>("privacy-sheet")) && sheet->isVisible(); }));
  EXPECT_NE(sheet->findChild<QWidget*>("privacy-intro"), nullptr);
  sheet->findChild<QPushButton*>("sheet-done")->click();
  EXPECT_TRUE(pumpUntil([&] { return screen.findChild<QWidget*>("privacy-sheet") == nullptr; }));
}

}  // namespace
}  // namespace tw
