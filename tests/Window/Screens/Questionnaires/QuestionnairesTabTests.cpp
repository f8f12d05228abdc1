// The Questionnaires tab and its sheets over a real project folder and the real container, driven
// by objectName; each state is saved as a screenshot.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/Questionnaires/AgeRatingModal.hpp"
#include "Tidewell/Window/Screens/Questionnaires/DataSafetyModal.hpp"
#include "Tidewell/Window/Screens/Questionnaires/ExportComplianceModal.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTab.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTabModel.hpp"
#include "Tidewell/Window/Screens/Questionnaires/SectionGuideModal.hpp"
#include "tests/Window/Screens/Questionnaires/QuestionnairesTestProject.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using testing::saveScreenshot;

constexpr const char* kInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleName</key>
	<string>alpha</string>
</dict>
</plist>
)";

class QuestionnairesTabTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open(false);
    project_.root = home_ / "projects" / "alpha";
    std::filesystem::create_directories(project_.root);
  }
  void TearDown() override {
    tab_.reset();
    WindowTest::TearDown();
  }

  QuestionnairesTab& show(Platform platform) {
    tab_ = std::make_unique<QuestionnairesTab>(services_, project_.app(), platform);
    tab_->resize(1000, 900);
    tab_->show();
    EXPECT_TRUE(pumpUntil([&] { return tab_->model().state() || tab_->model().loadError(); }));
    settle();
    return *tab_;
  }
  // Lets the coalesced redraw run.
  static void settle() { QTest::qWait(300); }

  template <class T = QWidget>
  T* child(const char* name) const {
    return tab_->findChild<T*>(QString::fromLatin1(name));
  }
  template <class T = QWidget>
  T* waitFor(const char* name) const {
    T* found = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (found = child<T>(name)) != nullptr; })) << name;
    return found;
  }
  static std::vector<QString> texts(QWidget* root) {
    std::vector<QString> all;
    for (auto* label : root->findChildren<QLabel*>()) all.push_back(label->text());
    return all;
  }
  static bool showsText(QWidget* root, const QString& text) {
    for (const auto& shown : texts(root)) {
      if (shown.contains(text)) return true;
    }
    return false;
  }

  testing::QuestionnairesTestProject project_;
  std::unique_ptr<QuestionnairesTab> tab_;
};

TEST_F(QuestionnairesTabTest, WithoutAnAnswersFileTheEmptyStateCreatesOneFromTheTemplate) {
  auto& tab = show(Platform::ios);
  ASSERT_TRUE(child("questionnaires-empty"));
  EXPECT_TRUE(child("questionnaires-ai-fill"));
  auto* import = child<QPushButton>("questionnaires-import-asc");
  ASSERT_TRUE(import) << "the iOS empty state offers the import";
  EXPECT_FALSE(import->isEnabled());
  EXPECT_TRUE(import->toolTip().contains("Add an App Store Connect API key first (Settings → Keys &amp; credentials)"));
  EXPECT_TRUE(showsText(&tab, "No ios-answers.json yet."));
  EXPECT_TRUE(showsText(&tab, "runs /kel-ios-appstore-questionnaires in the Claude panel"));
  EXPECT_FALSE(child("questionnaires-grid"));
  saveScreenshot(&tab, "questionnaires-no-answers");

  child<QPushButton>("questionnaires-start-template")->click();
  ASSERT_TRUE(waitFor("questionnaires-grid"));
  EXPECT_TRUE(project_.exists("ios-answers.json"));
  EXPECT_TRUE(child("questionnaires-validate"));
  EXPECT_TRUE(child("questionnaires-import-asc")) << "the header's action row places the import too";
}

TEST_F(QuestionnairesTabTest, AnUnreadableFileShowsTheErrorWithRevealAndReload) {
  project_.write("answers.json", "{ not json");
  auto& tab = show(Platform::android);
  auto* notice = child<InlineNotice>("questionnaires-load-error");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->titleLabel()->text().toStdString(), "Couldn't read answers.json");
  EXPECT_TRUE(notice->detailLabel()->text().contains("answers.json is malformed"));
  EXPECT_TRUE(child("questionnaires-reveal-file"));
  EXPECT_FALSE(child("questionnaires-actions"));
  saveScreenshot(&tab, "questionnaires-unreadable");

  project_.androidAnswers();
  child<QPushButton>("questionnaires-reload")->click();
  ASSERT_TRUE(waitFor("questionnaires-grid"));
  EXPECT_FALSE(child("questionnaires-load-error"));
}

TEST_F(QuestionnairesTabTest, AFilledAndroidSetShowsStatusesMarkersAndTheBanner) {
  project_.androidAnswers();
  auto& tab = show(Platform::android);
  ASSERT_TRUE(child("questionnaires-grid"));
  auto status = [&](const char* id) {
    auto* badge = child<StatusBadge>((std::string("questionnaires-status-") + id).c_str());
    return badge ? badge->text().toStdString() : std::string("missing");
  };
  EXPECT_EQ(status("ads"), "drafting");
  EXPECT_EQ(status("publishing"), "ready");
  EXPECT_EQ(status("government_apps"), "empty");
  EXPECT_EQ(status("financial_features"), "empty");
  auto* markers = child("questionnaires-markers-ads");
  ASSERT_TRUE(markers);
  // Text from the answers file is shown as it stands, never as markup.
  bool literal = false;
  for (auto* label : markers->findChildren<QLabel*>()) {
    literal |= label->textFormat() == Qt::PlainText && label->text().contains("<b>AdMob</b><img src=file:///etc/hostname>");
  }
  EXPECT_TRUE(literal);
  EXPECT_FALSE(child("questionnaire-mark-submitted-publishing"));
  EXPECT_FALSE(child<QPushButton>("questionnaire-mark-submitted-government_apps")->isEnabled());
  EXPECT_EQ(child<QPushButton>("questionnaires-ai-fill-section-data_safety")->text().toStdString(), "Configure");
  EXPECT_EQ(child<QPushButton>("questionnaires-ai-fill-section-ads")->text().toStdString(), "AI fill");
  EXPECT_FALSE(child("questionnaires-import-asc"));
  auto* chrome = child<QPushButton>("questionnaires-fill-chrome");
  EXPECT_TRUE(chrome->toolTip().contains("WARNING: No preferred Google account"));
  auto* banner = child("questionnaires-validation-banner");
  ASSERT_TRUE(banner);
  EXPECT_TRUE(showsText(banner, "Review markers · 2 — search answers.json for __REVIEW__"));
  saveScreenshot(&tab, "questionnaires-android-filled");

  child<QPushButton>("questionnaire-mark-submitted-ads")->click();
  ASSERT_TRUE(pumpUntil([&] { return status("ads") == "submitted"; }));
  settle();
  EXPECT_EQ(child<QPushButton>("questionnaire-mark-submitted-ads")->text().toStdString(), "Unmark");
}

TEST_F(QuestionnairesTabTest, TheReanalyzeConfirmationNamesThePlatformsFile) {
  project_.androidAnswers();
  show(Platform::android);
  child<QPushButton>("questionnaires-reanalyze")->click();
  auto* confirm = waitFor<QPushButton>("questionnaires-reanalyze-confirm");
  ASSERT_TRUE(confirm);
  EXPECT_TRUE(showsText(confirm->window(), "Reanalyze the project and overwrite every block of answers.json?"));
  confirm->window()->findChild<QPushButton*>("sheet-cancel")->click();
  ASSERT_TRUE(pumpUntil([&] { return !tab_->model().showReanalyzeConfirm(); }));
  EXPECT_TRUE(tab_->model().injecting().empty()) << "dismissing starts nothing";
}

TEST_F(QuestionnairesTabTest, TheDataSafetyGuideListsStepsWithAnswerRowsAndTheConsoleLink) {
  project_.androidAnswers();
  show(Platform::android);
  child<QAbstractButton>("questionnaires-section-data_safety")->click();
  auto* guide = waitFor<SectionGuideModal>("section-guide");
  ASSERT_TRUE(guide);
  EXPECT_TRUE(guide->url().ends_with("/console/u/0/developers/-/app-list?search=com.example.alpha")) << guide->url();
  EXPECT_TRUE(showsText(guide, "How to fill: Data Safety · Play Console"));
  EXPECT_TRUE(guide->findChild<QWidget*>("section-guide-navigation"));
  EXPECT_EQ(guide->findChildren<QWidget*>("section-guide-caution-warn").size(), 1);
  EXPECT_TRUE(guide->findChild<QWidget*>("section-guide-data-types")) << "the data types as cards";

  // Editing a true/false answer and saving writes answers.json.
  auto* box = guide->findChild<QAbstractButton*>("section-guide-answer-data_safety.collects_data");
  auto* save = guide->findChild<QPushButton*>("section-guide-save-data_safety.collects_data");
  ASSERT_TRUE(box && save);
  EXPECT_FALSE(save->isEnabled());
  box->click();
  EXPECT_TRUE(save->isEnabled());
  save->click();
  ASSERT_TRUE(pumpUntil([&] { return tab_->model().answerValue("data_safety.collects_data") == OrderedJSON(false); }));
  EXPECT_NE(project_.read("answers.json").find("\"collects_data\": false"), std::string::npos);

  guide->findChild<QPushButton*>("section-guide-copy-url")->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), guide->url());
  guide->findChild<QPushButton*>("sheet-done")->click();
  ASSERT_TRUE(pumpUntil([&] { return !tab_->model().guideSection(); }));
}

TEST_F(QuestionnairesTabTest, ASectionWithoutAGuideOnThePlatformShowsOnlyTheNotice) {
  show(Platform::android);
  SectionGuideModal guide(tab_->model(), {"privacy_labels", "Privacy Labels", "", std::nullopt}, [] {});
  EXPECT_FALSE(guide.guide());
  EXPECT_TRUE(guide.findChild<QWidget*>("section-guide-missing"));
  EXPECT_FALSE(guide.findChild<QWidget*>("section-guide-scroll"));
  EXPECT_TRUE(showsText(&guide, "How to fill: Privacy Labels · Play Console"));
}

TEST_F(QuestionnairesTabTest, TheAgeRatingWizardWritesARadioChoiceAtOnce) {
  auto& tab = show(Platform::ios);
  child<QPushButton>("questionnaires-start-template")->click();
  ASSERT_TRUE(waitFor("questionnaires-grid"));
  child<QAbstractButton>("questionnaires-section-age_rating")->click();
  auto* guide = waitFor<SectionGuideModal>("section-guide");
  ASSERT_TRUE(guide && guide->findChild<QWidget*>("section-guide-wizard"));
  EXPECT_FALSE(guide->findChild<QWidget*>("section-guide-steps"));
  EXPECT_FALSE(guide->findChild<QWidget*>("section-guide-back"));
  auto* yes = guide->findChild<QAbstractButton*>("section-guide-wizard-option-age_rating.parental_controls-1");
  ASSERT_TRUE(yes);
  yes->click();
  ASSERT_TRUE(pumpUntil(
      [&] { return tab_->model().answerValue("age_rating.parental_controls") == OrderedJSON(true); }));
  EXPECT_NE(project_.read("ios-answers.json").find("\"parental_controls\": true"), std::string::npos);
  EXPECT_TRUE(pumpUntil([&] { return yes->isChecked() && yes->isEnabled(); }));
  guide->findChild<QScrollArea*>("section-guide-scroll")->ensureWidgetVisible(yes, 50, 200);
  settle();
  saveScreenshot(guide, "questionnaires-ios-wizard");

  guide->findChild<QPushButton*>("section-guide-next")->click();
  settle();
  EXPECT_TRUE(guide->findChild<QWidget*>("section-guide-back"));
  EXPECT_TRUE(showsText(guide, "Step 2: Mature Themes"));
  (void)tab;
}

TEST_F(QuestionnairesTabTest, TheDataSafetySheetPreviewsTheCsvFromDetection) {
  project_.write("pubspec.yaml", "name: alpha\ndependencies:\n  firebase_crashlytics: ^3.0.0\n  mystery_sdk: ^1.0.0\n");
  project_.write("android/app/build.gradle", "android {\n  defaultConfig {\n    applicationId \"com.example.alpha\"\n  }\n}\n");
  show(Platform::android);
  // Without answers.json the card grid is not shown; the card's Configure raises the same flag.
  tab_->model().runSectionAction(QuestionnaireSection::playSections().front());
  auto* sheet = waitFor<DataSafetyModal>("data-safety-modal");
  ASSERT_TRUE(sheet);
  auto* submit = sheet->findChild<QPushButton*>("data-safety-submit");
  EXPECT_FALSE(submit->isEnabled()) << "disabled until the first detection";
  ASSERT_TRUE(pumpUntil([&] { return sheet->profile().has_value(); }));
  EXPECT_TRUE(submit->isEnabled());
  EXPECT_EQ(submit->text().toStdString(), "Preview CSV");
  submit->click();
  EXPECT_FALSE(sheet->findChild<QAbstractButton*>("data-safety-dry-run")->isEnabled())
      << "a running submit keeps its label";
  ASSERT_TRUE(pumpUntil([&] { return !sheet->submitting(); }));
  ASSERT_TRUE(sheet->submitResult()) << sheet->submitError().value_or("");
  EXPECT_FALSE(sheet->submitResult()->submitted);
  EXPECT_TRUE(sheet->findChild<QWidget*>("data-safety-csv"));
  ASSERT_EQ(sheet->profile()->unknownSdks, std::vector<std::string>{"mystery_sdk"});
  auto* unknown = sheet->findChild<StatusBadge*>("data-safety-unknown-badge");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->text().toStdString(), "1 unknown SDK");
  settle();
  saveScreenshot(sheet, "questionnaires-data-safety");

  sheet->findChild<QPushButton*>("sheet-done")->click();
  ASSERT_TRUE(pumpUntil([&] { return !tab_->model().dataSafetyOpen(); }));
}

TEST_F(QuestionnairesTabTest, ExportComplianceWritesOnlyAfterTheConfirmBoxAndNotUnderADeployLock) {
  project_.write("ios/Runner/Info.plist", kInfoPlist);
  project_.write("pubspec.yaml", "name: alpha\ndependencies:\n  flutter:\n    sdk: flutter\n");
  ExportComplianceModal sheet(services_, project_.app(), [] {});
  sheet.show();
  ASSERT_TRUE(pumpUntil([&] { return sheet.audit().has_value(); }));
  settle();
  ASSERT_TRUE(sheet.audit()->canAutoApply);
  auto* apply = sheet.findChild<QPushButton*>("export-compliance-apply");
  EXPECT_FALSE(apply->isEnabled());
  saveScreenshot(&sheet, "questionnaires-export-compliance-before");

  // A deploy holds the iOS lock: nothing is written.
  services_->locks->acquire("alpha", "ios", "job-1", "release", ::getpid());
  sheet.findChild<QAbstractButton*>("export-compliance-confirm")->click();
  ASSERT_TRUE(apply->isEnabled());
  apply->click();
  ASSERT_TRUE(pumpUntil([&] { return !sheet.applying(); }));
  ASSERT_TRUE(sheet.applyError());
  EXPECT_NE(sheet.applyError()->find("deploy of alpha is running"), std::string::npos) << *sheet.applyError();
  EXPECT_EQ(project_.read("ios/Runner/Info.plist").find("ITSAppUsesNonExemptEncryption"), std::string::npos);

  services_->locks->release("alpha", "ios", "job-1");
  sheet.findChild<QPushButton*>("export-compliance-apply")->click();
  ASSERT_TRUE(pumpUntil([&] { return !sheet.applying(); }));
  ASSERT_TRUE(sheet.applyResult()) << sheet.applyError().value_or("");
  EXPECT_FALSE(sheet.applyResult()->noChange);
  EXPECT_NE(project_.read("ios/Runner/Info.plist").find("ITSAppUsesNonExemptEncryption"), std::string::npos);
  EXPECT_EQ(sheet.audit()->currentPlistValue, std::optional<bool>(false));
  settle();
  saveScreenshot(&sheet, "questionnaires-export-compliance-after");
}

TEST(AgeRatingModalSeed, UnshownSavedValuesAreKeptNotLowered) {
  const auto asc = OrderedJSON::parse(
      R"({"note": "mine", "violenceRealistic": "INFREQUENT", "lootBox": "true", "contests": "SOMETIMES",
          "ageRatingOverrideV2": "TWELVE_PLUS", "kidsAgeBand": null, "advertising": true})");
  const auto seed = AgeRatingModal::seedFrom(asc);
  EXPECT_EQ(seed.form.frequencies.at("violenceRealistic"), "INFREQUENT");
  EXPECT_FALSE(seed.form.booleans.contains("lootBox"));
  EXPECT_TRUE(seed.form.booleans.at("advertising"));
  EXPECT_FALSE(seed.form.ageRatingOverrideV2);
  EXPECT_EQ(seed.unshown.size(), 3u);  // lootBox, contests, ageRatingOverrideV2; a null override is simply unset

  AgeRatingDeclaration form = seed.form;
  form.booleans["gambling"] = true;
  const auto stored = AgeRatingModal::storedValue(&asc, form, seed.unshown);
  EXPECT_EQ(*stored.value("note"), OrderedJSON("mine")) << "other members keep their place";
  EXPECT_EQ(stored.objectPairs()->front().first, "note");
  EXPECT_EQ(*stored.value("lootBox"), OrderedJSON("true"));
  EXPECT_EQ(*stored.value("contests"), OrderedJSON("SOMETIMES"));
  EXPECT_EQ(*stored.value("ageRatingOverrideV2"), OrderedJSON("TWELVE_PLUS"));
  EXPECT_EQ(*stored.value("gambling"), OrderedJSON(true));
  EXPECT_EQ(*stored.value("horrorOrFearThemes"), OrderedJSON("NONE"));
  EXPECT_EQ(*stored.value("koreaAgeRatingOverride"), OrderedJSON(nullptr));
}

}  // namespace
}  // namespace tw
