// The Questionnaires tab's model over a real project folder and the real container: loading with
// its generation guard, answer reads and writes, the answers-file watch, and the operations.
#include <gtest/gtest.h>

#include "TWCore/EventBus.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppDetailModel.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTabModel.hpp"
#include "tests/Window/Screens/Questionnaires/QuestionnairesTestProject.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;

class QuestionnairesTabModelTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open(false);
    project_.root = home_ / "projects" / "alpha";
    std::filesystem::create_directories(project_.root);
  }

  std::unique_ptr<QuestionnairesTabModel> model(std::optional<Platform> platform = Platform::android) {
    return std::make_unique<QuestionnairesTabModel>(services_, project_.app(), platform);
  }

  static void refreshed(QuestionnairesTabModel& model) {
    bool done = false;
    model.refresh([&] { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
  }
  static bool saved(QuestionnairesTabModel& model, const std::string& path, OrderedJSON value) {
    std::optional<bool> result;
    model.saveAnswer(path, std::move(value), [&](bool ok) { result = ok; });
    EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
    return result.value_or(false);
  }
  template <class Operation>
  static void finished(Operation operation) {
    bool done = false;
    operation([&] { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
  }

  std::vector<ToastCenter::Toast> toastsTitled(const std::string& title) const {
    std::vector<ToastCenter::Toast> found;
    for (const auto& toast : toasts_->toasts()) {
      if (toast.title == title) found.push_back(toast);
    }
    return found;
  }

  void publishAnswersEvent(const std::string& path, FileEventKind kind = FileEventKind::answers) {
    services_->bus->publish(TWEvent{TWEvent::File{kind, std::string("alpha"), path, FileChange::modified}});
  }

  testing::QuestionnairesTestProject project_;
};

TEST_F(QuestionnairesTabModelTest, CreationPicksThePlatformAndLoadsNothing) {
  auto chosen = model(Platform::ios);
  EXPECT_EQ(chosen->platform(), Platform::ios);
  auto defaulted = model(std::nullopt);
  EXPECT_EQ(defaulted->platform(), defaultPlatform(project_.app(), StoreTargets::both));
  EXPECT_FALSE(defaulted->state());
  EXPECT_EQ(chosen->sections().size(), 4u);
  EXPECT_EQ(defaulted->markableSections().count("publishing"), 0u);
}

TEST_F(QuestionnairesTabModelTest, LoadsAMissingFileAsEmptyAndAnUnreadableOneAsAnErrorKeepingTheState) {
  auto tab = model();
  refreshed(*tab);
  ASSERT_TRUE(tab->state());
  EXPECT_FALSE(tab->state()->exists);
  EXPECT_EQ(tab->state()->status, "empty");
  EXPECT_FALSE(tab->loadError());

  project_.write("answers.json", "{\"ads\": ");
  refreshed(*tab);
  ASSERT_TRUE(tab->loadError());
  EXPECT_NE(tab->loadError()->find("answers.json is malformed"), std::string::npos) << *tab->loadError();
  ASSERT_TRUE(tab->state()) << "a failed load keeps the state it had";
  EXPECT_FALSE(tab->state()->exists);

  project_.androidAnswers();
  refreshed(*tab);
  EXPECT_FALSE(tab->loadError());
  EXPECT_TRUE(tab->state()->exists);
  EXPECT_EQ(tab->state()->reviewMarkers.size(), 2u);
}

TEST_F(QuestionnairesTabModelTest, APlatformSwitchClearsTheStateAndDropsLoadsStartedBefore) {
  project_.androidAnswers();
  auto tab = model();
  refreshed(*tab);
  int notifications = 0;
  QObject::connect(tab.get(), &QuestionnairesTabModel::changed, [&] { ++notifications; });
  tab->switchPlatform(Platform::android);
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(tab->platformGeneration(), 0);
  ASSERT_TRUE(tab->state());

  bool stale = false;
  tab->refresh([&] { stale = true; });
  tab->switchPlatform(Platform::ios);
  EXPECT_EQ(tab->platformGeneration(), 1);
  EXPECT_FALSE(tab->state());
  ASSERT_TRUE(pumpUntil([&] { return stale; }));
  EXPECT_FALSE(tab->state()) << "the Android snapshot must not land after the switch";
  EXPECT_FALSE(tab->loadError());

  refreshed(*tab);
  ASSERT_TRUE(tab->state());
  EXPECT_EQ(tab->sections().front().id, "privacy_labels");
}

TEST_F(QuestionnairesTabModelTest, AnswerLookupWalksObjectMembersOnly) {
  project_.write("answers.json", R"({"age_rating": {"asc": {"violence": "NONE"}, "list": [{"a": 1}], "gone": null}})");
  auto tab = model();
  EXPECT_FALSE(tab->answerValue("age_rating"));
  refreshed(*tab);
  const OrderedJSON asc = OrderedJSON::object({{"violence", OrderedJSON("NONE")}});
  struct Case {
    const char* path;
    std::optional<OrderedJSON> expected;
  };
  for (const auto& [path, expected] : std::vector<Case>{
           {"age_rating.asc", asc},
           {"..age_rating..asc.", asc},
           {"age_rating.list.0", std::nullopt},
           {"age_rating.gone", OrderedJSON(nullptr)},
           {"age_rating.asc.violence.deeper", std::nullopt},
           {"Age_rating.asc", std::nullopt},
       }) {
    EXPECT_EQ(tab->answerValue(path), expected) << path;
  }
  EXPECT_EQ(tab->answerValue(""), tab->state()->answers);
  EXPECT_EQ(tab->answerValue("..."), tab->state()->answers);
}

TEST_F(QuestionnairesTabModelTest, SavingAnAnswerWritesTheCapturedPlatformsFileOrToastsItsFailure) {
  project_.androidAnswers();
  auto tab = model();
  refreshed(*tab);
  EXPECT_TRUE(saved(*tab, "ads.contains_ads", OrderedJSON(false)));
  EXPECT_EQ(tab->answerValue("ads.contains_ads"), OrderedJSON(false));
  EXPECT_NE(project_.read("answers.json").find("\"contains_ads\": false"), std::string::npos);

  // Written after a switch: lands in answers.json, the iOS tab's state is untouched.
  std::optional<bool> result;
  tab->saveAnswer("ads.contains_ads", OrderedJSON(true), [&](bool ok) { result = ok; });
  tab->switchPlatform(Platform::ios);
  ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
  EXPECT_TRUE(*result);
  EXPECT_FALSE(tab->state());
  EXPECT_NE(project_.read("answers.json").find("\"contains_ads\": true"), std::string::npos);

  EXPECT_FALSE(saved(*tab, "bad key!", OrderedJSON(true)));
  const auto failures = toastsTitled("Could not save bad key!");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures.front().tone, ToastCenter::Tone::err);
  EXPECT_TRUE(failures.front().detail && !failures.front().detail->empty());
}

TEST_F(QuestionnairesTabModelTest, TheWatchRefreshesOnceForABurstOfTheAppsAnswersEventsOnly) {
  project_.androidAnswers();
  auto tab = model();
  refreshed(*tab);
  tab->startWatchingAnswerFiles();
  project_.write("answers.json", R"({"ads": {"contains_ads": true}})");
  // Other kinds, and a sibling folder whose name merely starts with the app's, are ignored.
  publishAnswersEvent((project_.root / "answers.json").string(), FileEventKind::metadata);
  publishAnswersEvent(project_.root.string() + "-old/answers.json");
  QTest::qWait(QuestionnairesTabModel::watchDebounceMs * 2);
  EXPECT_EQ(tab->state()->reviewMarkers.size(), 2u);

  int loads = 0;
  QObject::connect(tab.get(), &QuestionnairesTabModel::changed, [&] { ++loads; });
  for (int i = 0; i < 3; ++i) publishAnswersEvent((project_.root / "answers.json").string());
  ASSERT_TRUE(pumpUntil([&] { return tab->state()->reviewMarkers.empty(); }));
  QTest::qWait(QuestionnairesTabModel::watchDebounceMs * 2);
  EXPECT_EQ(loads, 1) << "one refresh, one notification";
  tab->stopWatchingAnswerFiles();
  EXPECT_FALSE(tab->watchingAnswerFiles());
}

TEST_F(QuestionnairesTabModelTest, StrictValidationSetsTheResultOrToastsAndIgnoresASecondStart) {
  auto tab = model(Platform::ios);
  refreshed(*tab);
  finished([&](auto done) {
    tab->validate(done);
    tab->validate();  // ignored while the first runs
  });
  ASSERT_EQ(toastsTitled("Validate failed").size(), 1u) << "no ios-answers.json yet";
  EXPECT_FALSE(tab->strictResult());
  EXPECT_FALSE(tab->validating());

  finished([&](auto done) { tab->createFromTemplate(done); });
  ASSERT_TRUE(tab->state() && tab->state()->exists);
  finished([&](auto done) { tab->validate(done); });
  ASSERT_TRUE(tab->strictResult());

  // A save clears the strict result: it no longer describes the file.
  EXPECT_TRUE(saved(*tab, "content_rights.contains_third_party_content", OrderedJSON(false)));
  EXPECT_FALSE(tab->strictResult());

  // A result that arrives after a platform switch is dropped.
  finished([&](auto done) {
    tab->validate(done);
    tab->switchPlatform(Platform::android);
  });
  EXPECT_FALSE(tab->strictResult());
  EXPECT_FALSE(tab->validating());
}

TEST_F(QuestionnairesTabModelTest, MarkingSubmittedWritesTheSidecarAndUnmarkingRemovesIt) {
  project_.androidAnswers();
  auto tab = model();
  refreshed(*tab);
  finished([&](auto done) {
    tab->markSubmission("ads", false, done);
    EXPECT_TRUE(tab->submitPending().contains("ads"));
  });
  EXPECT_TRUE(tab->submitPending().empty());
  EXPECT_EQ(tab->state()->submissions.at("ads"), "submitted");
  EXPECT_EQ(project_.read("answers.json").find("submitted"), std::string::npos) << "answers stay untouched";

  finished([&](auto done) { tab->markSubmission("ads", true, done); });
  EXPECT_FALSE(tab->state()->submissions.contains("ads"));

  finished([&](auto done) { tab->markSubmission("privacy_labels", false, done); });
  const auto failures = toastsTitled("Could not update submission marker");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(tab->submitPending().empty());
}

TEST_F(QuestionnairesTabModelTest, ATemplateIsCreatedOnceAndASecondAttemptReportsTheFileExists) {
  auto tab = model(Platform::ios);
  refreshed(*tab);
  finished([&](auto done) { tab->createFromTemplate(done); });
  EXPECT_TRUE(project_.exists("ios-answers.json"));
  EXPECT_FALSE(tab->initError());
  EXPECT_FALSE(tab->initializing());

  finished([&](auto done) { tab->createFromTemplateAndFill(done); });
  EXPECT_EQ(tab->initError(), "ios-answers.json already exists — pass force=true to overwrite");
  EXPECT_TRUE(tab->injecting().empty()) << "a failed creation hands nothing to the agent";
}

TEST_F(QuestionnairesTabModelTest, AnImportWithoutAKeyFailsWithTheServicesText) {
  auto tab = model(Platform::ios);
  finished([&](auto done) { tab->importFromAppStoreConnect(false, done); });
  const auto failures = toastsTitled("Import from ASC failed");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_FALSE(tab->importing());
  EXPECT_FALSE(tab->showImportOverwriteConfirm());
}

TEST_F(QuestionnairesTabModelTest, AnImportCreatesTheIosAnswersThenKeepsThemAndAsksBeforeReplacing) {
  project_.write("ios/Runner.xcodeproj/project.pbxproj",
                 "\t\t97C147061 /* Release */ = {\n\t\t\tbuildSettings = {\n"
                 "\t\t\t\tINFOPLIST_FILE = Runner/Info.plist;\n"
                 "\t\t\t\tPRODUCT_BUNDLE_IDENTIFIER = com.example.alpha;\n\t\t\t};\n\t\t};\n");
  project_.write("keys/AuthKey_TEST.p8", "not read by the import");
  const std::string keyPath = (project_.root / "keys" / "AuthKey_TEST.p8").string();
  auto& stores = services_->questionnaires->stores;
  stores.ascKeyPath = [keyPath] { return std::optional<std::string>(keyPath); };
  std::vector<std::string> asked;
  stores.fetchAppInformation = [&asked](const std::string& bundleId) {
    asked.push_back(bundleId);
    AppInformationSnapshot info;
    info.ascAppID = "1234";
    info.contentRightsDeclaration = "DOES_NOT_USE_THIRD_PARTY_CONTENT";
    return info;
  };
  auto tab = model(Platform::ios);
  refreshed(*tab);

  finished([&](auto done) { tab->importFromAppStoreConnect(false, done); });
  EXPECT_EQ(asked, std::vector<std::string>{"com.example.alpha"});
  EXPECT_TRUE(project_.exists("ios-answers.json"));
  EXPECT_EQ(toastsTitled("ios-answers.json created from App Store Connect").size(), 1u);
  for (const auto& failure : toastsTitled("Import from ASC failed")) ADD_FAILURE() << failure.detail.value_or("");
  EXPECT_FALSE(tab->importing());
  EXPECT_FALSE(tab->showImportOverwriteConfirm());

  // Again: what the file already holds is kept, and the tab asks before replacing it.
  finished([&](auto done) { tab->importFromAppStoreConnect(false, done); });
  EXPECT_EQ(toastsTitled("Imported from App Store Connect").size(), 1u);
  EXPECT_FALSE(tab->importSkipped().empty());
  EXPECT_TRUE(tab->showImportOverwriteConfirm());
}

TEST_F(QuestionnairesTabModelTest, TheImportSummaryListsFilledKeptAndNotes) {
  EXPECT_EQ(QuestionnairesTabModel::importSummary({}), "filled: nothing new");
  EXPECT_EQ(QuestionnairesTabModel::importSummary({{"export_compliance"}, {"age_rating", "content_rights"}, {}, false}),
            "filled: export_compliance \u00b7 kept: age_rating, content_rights");
  EXPECT_EQ(QuestionnairesTabModel::importSummary({{"age_rating"}, {}, {"one", "two"}, true}),
            "filled: age_rating\none\ntwo");
}

TEST_F(QuestionnairesTabModelTest, SectionActionsOpenTheFormsOrHandTheFeatureToTheAgent) {
  auto ios = model(Platform::ios);
  const auto& asc = QuestionnaireSection::ascSections();
  ios->runSectionAction(asc[2]);  // age_rating
  EXPECT_TRUE(ios->ageRatingOpen());
  ios->runSectionAction(asc[3]);
  EXPECT_TRUE(ios->exportComplianceOpen());
  EXPECT_TRUE(ios->injecting().empty());
  EXPECT_TRUE(ios->hasSectionForm(asc[2]));
  EXPECT_FALSE(ios->hasSectionForm(asc[0]));

  auto android = model(Platform::android);
  const auto& play = QuestionnaireSection::playSections();
  android->runSectionAction(play[0]);
  EXPECT_TRUE(android->dataSafetyOpen());
  EXPECT_FALSE(android->ageRatingOpen());

  // The hand-off fails in the test's container: one warning toast, the mark cleared.
  finished([&](auto done) {
    android->startAgentFill("no_such_feature", done);
    android->startAgentFill("no_such_feature");
    EXPECT_EQ(android->injecting(), (std::set<std::string>{"no_such_feature"}));
  });
  EXPECT_TRUE(android->injecting().empty());
  const auto warnings = toastsTitled("Could not inject prompt");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings.front().tone, ToastCenter::Tone::warn);
}

TEST_F(QuestionnairesTabModelTest, APreferredAccountIsMissingOnlyOnAndroidWithoutOne) {
  EXPECT_FALSE(model(Platform::ios)->missingPreferredAccount());
  EXPECT_TRUE(model(Platform::android)->missingPreferredAccount()) << "no configuration loaded";
  EXPECT_EQ(model()->codingAgentName(), "Claude");
}

}  // namespace
}  // namespace tw
