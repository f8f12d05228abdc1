// The Metadata tab's model over a real project folder and the real container: loads, locale
// lists, editing sessions with their save chain, divergences, file events, push and locales.
#include <gtest/gtest.h>

#include "TWCore/EventBus.hpp"
#include "TWDomain/Metadata/MetadataPushService.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "TWDomain/StoreSync/PulledListingRecord.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataTabModel.hpp"
#include "tests/Window/Screens/Metadata/MetadataTestProject.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;

class MetadataTabModelTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open(false);
    project_.root = home_ / "projects" / "alpha";
    std::filesystem::create_directories(project_.root);
  }

  std::unique_ptr<MetadataTabModel> model(std::optional<Platform> platform = std::nullopt,
                                          std::vector<Platform> platforms = {Platform::android, Platform::ios}) {
    return std::make_unique<MetadataTabModel>(services_, project_.app(std::move(platforms)), platform);
  }

  static void loaded(MetadataTabModel& model) {
    bool done = false;
    model.load([&] { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
  }

  bool toastShown(const std::string& title) const {
    for (const auto& toast : toasts_->toasts()) {
      if (toast.title == title) return true;
    }
    return false;
  }
  std::optional<ToastCenter::Toast> toastTitled(const std::string& prefix) const {
    for (const auto& toast : toasts_->toasts()) {
      if (toast.title.starts_with(prefix)) return toast;
    }
    return std::nullopt;
  }

  testing::MetadataTestProject project_;
};

TEST_F(MetadataTabModelTest, CreationChoosesThePlatformFromTheAppAndTheFirstLocaleOrEnUS) {
  struct Case {
    std::vector<Platform> platforms;
    Platform expected;
  };
  for (const auto& [platforms, expected] : std::vector<Case>{{{Platform::ios}, Platform::ios},
                                                              {{Platform::android, Platform::ios}, Platform::android},
                                                              {{}, Platform::ios}}) {
    auto tab = model(std::nullopt, platforms);
    EXPECT_EQ(tab->platform(), expected);
    EXPECT_EQ(tab->locale(), "en-US");
    EXPECT_TRUE(tab->isStale());
  }
}

TEST_F(MetadataTabModelTest, LoadListsLocaleFoldersAndReportsMissingAndInvalidLocales) {
  project_.iosListing("pt-BR");
  project_.iosListing("zh-Hans");
  project_.write("ios/fastlane/metadata/review_information/notes.txt", "x");
  project_.write("ios/fastlane/metadata/copyright.txt", "Alpha Ltd");
  auto tab = model(Platform::ios);
  loaded(*tab);
  EXPECT_EQ(tab->availableLocales(), (std::vector<std::string>{"en-US", "pt-BR", "zh-Hans"}));
  EXPECT_TRUE(tab->missingLocale());
  EXPECT_FALSE(tab->loadError());
  EXPECT_FALSE(tab->isStale());
  ASSERT_TRUE(tab->iosGlobal());
  EXPECT_EQ(tab->iosGlobal()->copyright.content, "Alpha Ltd");

  tab->setLocale("pt-BR");
  EXPECT_TRUE(tab->isStale());
  loaded(*tab);
  ASSERT_TRUE(tab->metadata() && tab->metadata()->ios());
  EXPECT_EQ(tab->metadata()->ios()->name.content, "Alpha name");
  EXPECT_FALSE(tab->missingLocale());

  tab->setLocale("not a locale");
  loaded(*tab);
  EXPECT_FALSE(tab->missingLocale());
  ASSERT_TRUE(tab->loadError());
  EXPECT_TRUE(tab->loadError()->starts_with("invalid locale '")) << *tab->loadError();
  EXPECT_FALSE(tab->metadata());
}

TEST_F(MetadataTabModelTest, LoadingLeavesTheProjectByteForByte) {
  // An iOS locale without URL files and no app-wide files: reads show defaults, write nothing.
  project_.write("ios/fastlane/metadata/en-US/description.txt", "Line one\r\nLine two\r\n");
  project_.write("ios/fastlane/metadata/en-US/name.txt", "Alpha\u2028Notes");
  auto tab = model(Platform::ios);
  loaded(*tab);
  for (const auto& config : MetadataFieldConfig::appStoreFields()) tab->listingSession(config);
  QTest::qWait(MetadataFieldSession::autosaveDelayMs * 2);
  EXPECT_EQ(project_.read("ios/fastlane/metadata/en-US/description.txt"), "Line one\r\nLine two\r\n");
  EXPECT_EQ(project_.read("ios/fastlane/metadata/en-US/name.txt"), "Alpha\u2028Notes");
  EXPECT_FALSE(std::filesystem::exists(project_.root / "ios/fastlane/metadata/en-US/support_url.txt"));
  EXPECT_FALSE(std::filesystem::exists(project_.root / "ios/fastlane/metadata/copyright.txt"));
  EXPECT_FALSE(std::filesystem::exists(project_.root / "ios/fastlane/metadata/review_information"));
  EXPECT_TRUE(tab->pendingEdits().empty());
}

TEST_F(MetadataTabModelTest, OnlyTheNewestOfOverlappingLoadsIsApplied) {
  project_.androidListing("en-US", "English title");
  project_.androidListing("de-DE", "German title");
  auto tab = model(Platform::android);
  int finished = 0;
  tab->load([&] { ++finished; });
  tab->setLocale("de-DE");
  tab->load([&] { ++finished; });
  ASSERT_TRUE(pumpUntil([&] { return finished == 2; }));
  ASSERT_TRUE(tab->metadata() && tab->metadata()->android());
  EXPECT_EQ(tab->metadata()->android()->title.content, "German title");
  EXPECT_EQ(tab->loadedLocale(), "de-DE");
}

TEST_F(MetadataTabModelTest, PlatformSwitchRemembersEachPlatformsLocale) {
  project_.androidListing("de-DE");
  auto tab = model(Platform::android);
  tab->setPlatform(Platform::android);  // the same platform: nothing
  tab->setLocale("de-DE");
  tab->setPlatform(Platform::ios);
  EXPECT_EQ(tab->locale(), "en-US");
  EXPECT_EQ(tab->availableLocales(), (std::vector<std::string>{"en-US"}));  // before the iOS load
  tab->setPlatform(Platform::android);
  EXPECT_EQ(tab->locale(), "de-DE");
}

// Runs in a process of its own (the Trash follows the first XDG folder a process sees).
TEST_F(MetadataTabModelTest, DeletingALocaleTrashesItsFolderAndHidesItsTabOnThatPlatformOnly) {
  project_.androidListing("de-DE");
  project_.androidListing("fr-FR");
  auto tab = model(Platform::android);
  tab->setLocale("de-DE");
  loaded(*tab);
  tab->deleteLocale("de-DE", Platform::android);
  ASSERT_TRUE(pumpUntil([&] { return !tab->localeBusy(); }));
  for (const auto& toast : toasts_->toasts()) ADD_FAILURE() << toast.title << ": " << toast.detail.value_or("");
  EXPECT_FALSE(std::filesystem::exists(project_.root / "android/fastlane/metadata/android/de-DE"));
  EXPECT_EQ(tab->locale(), "en-US");  // the first remaining tab
  loaded(*tab);
  EXPECT_EQ(tab->availableLocales(), (std::vector<std::string>{"en-US", "fr-FR"}));
  // Remembered as the Android locale, but deleted: the app's first locale instead.
  tab->setLocale("de-DE");
  tab->setPlatform(Platform::ios);
  tab->setPlatform(Platform::android);
  EXPECT_EQ(tab->locale(), "en-US");
  EXPECT_TRUE(tab->removedLocales().contains("android:de-DE"));
}

TEST_F(MetadataTabModelTest, AddingAndScaffoldingCreateTheLocaleAndMoveToIt) {
  auto tab = model(Platform::ios);
  loaded(*tab);
  tab->addLocale("ko-KR", Platform::ios);  // a Play-style code becomes the store's
  ASSERT_TRUE(pumpUntil([&] { return !tab->localeBusy(); }));
  EXPECT_EQ(tab->locale(), "ko");
  EXPECT_TRUE(std::filesystem::is_directory(project_.root / "ios/fastlane/metadata/ko"));
  EXPECT_EQ(tab->loadedLocale(), "ko");
  EXPECT_FALSE(tab->missingLocale());

  tab->addLocale("xx-ZZ", Platform::ios);
  ASSERT_TRUE(pumpUntil([&] { return !tab->localeBusy(); }));
  ASSERT_TRUE(pumpUntil([&] { return toastTitled("Could not add locale").has_value(); }));
  EXPECT_EQ(tab->locale(), "ko");

  tab->setPlatform(Platform::android);
  loaded(*tab);
  EXPECT_TRUE(tab->missingLocale());
  tab->scaffoldLocale();
  ASSERT_TRUE(pumpUntil([&] { return !tab->localeBusy(); }));
  EXPECT_FALSE(tab->missingLocale());
  EXPECT_TRUE(std::filesystem::exists(project_.root / "android/fastlane/metadata/android/en-US/changelogs/default.txt"));
  ASSERT_TRUE(pumpUntil([&] { return toastShown("Scaffolded en-US"); }));
}

// ---- Editing sessions ----

TEST_F(MetadataTabModelTest, AnEditIsWrittenAfterThePauseAndAConflictingFileIsNeverOverwritten) {
  project_.androidListing("en-US");
  auto tab = model(Platform::android);
  loaded(*tab);
  auto* title = tab->listingSession(MetadataFieldConfig::playFields()[0]);
  EXPECT_EQ(title->value(), "Alpha Notes");
  title->edit("Alpha Notes 2");
  EXPECT_EQ(title->pendingEdit(), MetadataFieldSession::PendingEdit::saving);
  ASSERT_TRUE(pumpUntil([&] { return !title->dirty() && !title->saving(); }));
  EXPECT_EQ(project_.read("android/fastlane/metadata/android/en-US/title.txt"), "Alpha Notes 2");
  EXPECT_TRUE(title->flash());
  ASSERT_TRUE(pumpUntil([&] { return !title->flash(); }));

  // Changed behind the editor's back while it holds an edit.
  project_.write("android/fastlane/metadata/android/en-US/title.txt", "Changed elsewhere");
  title->edit("Mine");
  ASSERT_TRUE(pumpUntil([&] { return title->conflict().has_value(); }));
  EXPECT_EQ(project_.read("android/fastlane/metadata/android/en-US/title.txt"), "Changed elsewhere");
  EXPECT_EQ(title->pendingEdit(), MetadataFieldSession::PendingEdit::conflict);
  EXPECT_EQ(tab->pushBlockers(Platform::android, "en-US"),
            (std::vector<MetadataTabModel::BlockerEntry>{{"title", MetadataFieldSession::PendingEdit::conflict}}));
  title->reloadFromDisk();
  EXPECT_EQ(title->value(), "Changed elsewhere");
  EXPECT_FALSE(title->conflict());
  EXPECT_FALSE(title->pendingEdit());
}

TEST_F(MetadataTabModelTest, OverTheLimitNothingIsWrittenAndLeavingKeepsTheDraft) {
  project_.androidListing("en-US");
  auto tab = model(Platform::android);
  loaded(*tab);
  auto* title = tab->listingSession(MetadataFieldConfig::playFields()[0]);
  title->edit(std::string(28, 'a'));
  EXPECT_TRUE(title->nearLimit());
  title->edit(std::string(31, 'a') + "\n\n");  // trailing line breaks do not count
  EXPECT_EQ(title->count(), 31);
  EXPECT_TRUE(title->overLimit());
  EXPECT_FALSE(title->canSave());
  title->leave();
  QTest::qWait(MetadataFieldSession::autosaveDelayMs * 2);
  EXPECT_EQ(project_.read("android/fastlane/metadata/android/en-US/title.txt"), "Alpha Notes");
  // The card comes back: the same session, with the draft.
  EXPECT_EQ(tab->listingSession(MetadataFieldConfig::playFields()[0]), title);
  EXPECT_EQ(title->pendingEdit(), MetadataFieldSession::PendingEdit::overLimit);

  // A writable text left behind is written at once, after its card is gone.
  auto* shortText = tab->listingSession(MetadataFieldConfig::playFields()[1]);
  shortText->edit("Short and sweet");
  shortText->leave();
  ASSERT_TRUE(pumpUntil([&] { return !shortText->saving() && !shortText->dirty(); }));
  EXPECT_EQ(project_.read("android/fastlane/metadata/android/en-US/short_description.txt"), "Short and sweet");
}

TEST_F(MetadataTabModelTest, WritesQueuedWhileOneRunsPassTheHashTheFormerProduced) {
  project_.androidListing("en-US");
  auto tab = model(Platform::android);
  loaded(*tab);
  auto* full = tab->listingSession(MetadataFieldConfig::playFields()[2]);
  full->edit("First version");
  full->saveNow();
  full->edit("Second version");
  full->saveNow();  // refused while the first runs: saving
  full->leave();    // queued behind the first
  ASSERT_TRUE(pumpUntil([&] { return !full->saving() && !full->dirty(); }));
  EXPECT_FALSE(full->conflict());
  EXPECT_FALSE(full->saveError());
  EXPECT_EQ(project_.read("android/fastlane/metadata/android/en-US/full_description.txt"), "Second version");
}

TEST_F(MetadataTabModelTest, AFileChangedOnDiskReachesACleanEditorWithoutAMessage) {
  project_.androidListing("en-US");
  auto tab = model(Platform::android);
  loaded(*tab);
  auto* title = tab->listingSession(MetadataFieldConfig::playFields()[0]);
  project_.write("android/fastlane/metadata/android/en-US/title.txt", "From a pull");
  loaded(*tab);
  EXPECT_EQ(title->value(), "From a pull");
  EXPECT_FALSE(title->dirty());
  EXPECT_FALSE(title->conflict());
}

// ---- Divergences and file events ----

TEST_F(MetadataTabModelTest, DivergencesFollowTheLastPullAndKeepLocalHidesThem) {
  project_.iosListing("en-US");
  const auto writePull = [&](const std::string& description) {
    AscPullLastStore::write(root_, "com.example.alpha", "live",
                            {{"en-US", {{"description", description}, {"name", "Alpha name\n"}}}},
                            Instant::clock::now());
  };
  writePull("Store text");
  auto tab = model(Platform::ios);
  loaded(*tab);
  ASSERT_TRUE(tab->lastPulled());
  ASSERT_EQ(tab->divergences().size(), 1u);  // the name differs only by a final line break
  EXPECT_EQ(tab->divergences()[0].field, "description");
  EXPECT_EQ(tab->divergence("description")->pulled, "Store text");

  tab->keepLocal(tab->divergences()[0]);
  EXPECT_TRUE(tab->divergences().empty());
  loaded(*tab);
  EXPECT_TRUE(tab->divergences().empty());

  writePull("Another store text, longer");
  loaded(*tab);
  ASSERT_EQ(tab->divergences().size(), 1u);

  tab->setPlatform(Platform::android);
  loaded(*tab);
  EXPECT_FALSE(tab->lastPulled());
  EXPECT_TRUE(tab->divergences().empty());
}

TEST_F(MetadataTabModelTest, UsingTheAscValueWritesItIntoTheProjectAndTheBadgeGoes) {
  project_.iosListing("en-US");
  AscPullLastStore::write(root_, "com.example.alpha", "live",
                          {{"en-US", {{"description", "Store text"}, {"privacy_url", "  "}}}}, Instant::clock::now());
  auto tab = model(Platform::ios);
  loaded(*tab);
  ASSERT_TRUE(tab->divergence("description"));
  // An empty pulled privacy URL cannot replace the local one: refused before anything is written.
  ASSERT_TRUE(tab->divergence("privacy_url"));
  tab->useAscValue(*tab->divergence("privacy_url"));
  ASSERT_TRUE(pumpUntil([&] { return toastTitled("Could not apply the ASC value").has_value(); }));
  tab->useAscValue(*tab->divergence("description"));
  ASSERT_TRUE(pumpUntil([&] { return !tab->divergence("description"); }));
  EXPECT_EQ(project_.read("ios/fastlane/metadata/en-US/description.txt"), "Store text");
}

TEST_F(MetadataTabModelTest, TheLastPullIsReadAgainOnlyWhenItsFileChanges) {
  const auto previous = MetadataTabModel::loadPullLast(root_, "com.example.alpha", std::nullopt);
  EXPECT_FALSE(previous.stamp);
  EXPECT_FALSE(previous.value);
  AscPullLastStore::write(root_, "com.example.alpha", "live", {{"en-US", {{"name", "A"}}}}, Instant::clock::now());
  const auto read = MetadataTabModel::loadPullLast(root_, "com.example.alpha", previous);
  ASSERT_TRUE(read.value);
  // Same stamp: the memo is reused even though its record was tampered with.
  auto memo = read;
  memo.value->source = "memo";
  EXPECT_EQ(MetadataTabModel::loadPullLast(root_, "com.example.alpha", memo).value->source, "memo");
  EXPECT_EQ(MetadataTabModel::loadPullLast(root_, "com.example.other", memo).value, std::nullopt);
}

TEST_F(MetadataTabModelTest, ABurstOfMetadataEventsUnderTheAppReloadsOnce) {
  project_.androidListing("en-US");
  auto tab = model(Platform::android);
  loaded(*tab);
  tab->startWatchingFileEvents();
  const auto generation = tab->loadGeneration();
  const std::string inside = project_.root.string() + "/android/fastlane/metadata/android/en-US/title.txt";
  // A sibling folder whose name starts with this app's does not count, nor other kinds.
  services_->bus->publish(TWEvent{TWEvent::File{FileEventKind::metadata, std::nullopt, project_.root.string() + "-two/x.txt"}});
  services_->bus->publish(TWEvent{TWEvent::File{FileEventKind::assets, std::nullopt, inside}});
  for (int i = 0; i < 10; ++i) services_->bus->publish(TWEvent{TWEvent::File{FileEventKind::metadata, "alpha", inside}});
  ASSERT_TRUE(pumpUntil([&] { return tab->loadGeneration() > generation; }));
  QTest::qWait(MetadataTabModel::reloadDelayMs * 2);
  EXPECT_EQ(tab->loadGeneration(), generation + 1);
  tab->stopWatchingFileEvents();
}

TEST_F(MetadataTabModelTest, APrivacyUrlMustBeHttpWithAHostAndIsSavedTrimmedForBothStores) {
  struct Case {
    const char* typed;
    bool accepted;
  };
  for (const auto& [typed, accepted] : std::vector<Case>{{"", false},
                                                         {"ftp://example.com/privacy", false},
                                                         {"HTTPS://example.com/privacy", false},
                                                         {"https://", false},
                                                         {"https:///privacy", false},
                                                         {"http://example.com", true},
                                                         {"https://example.com/privacy?x=1", true}}) {
    EXPECT_EQ(!MetadataTabModel::privacyUrlProblem(typed).has_value(), accepted) << typed;
  }
  auto tab = model(Platform::ios);
  std::optional<std::optional<std::string>> outcome;
  tab->savePrivacyUrl("   ", [&](std::optional<std::string> failure) { outcome = failure; });
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ(**outcome, "URL can't be empty — press Cancel to keep the current value.");
  outcome.reset();
  tab->savePrivacyUrl("  https://example.com/privacy \t", [&](std::optional<std::string> failure) { outcome = failure; });
  ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
  EXPECT_FALSE(*outcome);
  const auto file = QuestionnairesService::answersFile(project_.root, "android");
  const std::string answers = project_.read(std::filesystem::relative(file, project_.root).string());
  EXPECT_NE(answers.find("\"https://example.com/privacy\""), std::string::npos) << answers;
}

// ---- Push ----

class MetadataPushTest : public MetadataTabModelTest {
 protected:
  void SetUp() override {
    MetadataTabModelTest::SetUp();
    auto& deps = services_->metadataPush->deps;
    deps.playCredentialsConfigured = [] { return true; };
    deps.androidApplicationId = [](const std::filesystem::path&) { return std::optional<std::string>("com.example.alpha"); };
    deps.pushPlayListing = [this](const std::string&, const std::string& language,
                                  const std::map<std::string, std::string>& fields) {
      std::lock_guard lock(mutex_);
      pushed_.emplace_back(language, fields);
      return std::string("commit-1");
    };
    project_.androidListing("en-US");
  }
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> pushed() {
    std::lock_guard lock(mutex_);
    return pushed_;
  }
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> pushed_;
};

TEST_F(MetadataPushTest, PushAsksWithTheDryRunsFieldsAndSendsExactlyThoseOnConfirmation) {
  auto tab = model(Platform::android);
  loaded(*tab);
  tab->push();
  ASSERT_TRUE(pumpUntil([&] { return tab->pushConfirmation().has_value(); }));
  EXPECT_EQ(tab->pushConfirmation()->fields, (std::vector<std::string>{"full", "short", "title"}));
  EXPECT_TRUE(pushed().empty());
  tab->confirmPush();
  ASSERT_TRUE(pumpUntil([&] { return !tab->pushing(); }));
  ASSERT_EQ(pushed().size(), 1u);
  EXPECT_EQ(pushed()[0].first, "en-US");
  EXPECT_EQ(pushed()[0].second.size(), 3u);
  EXPECT_EQ(pushed()[0].second.at("title"), "Alpha Notes");
  ASSERT_TRUE(pumpUntil([&] { return toastShown("Play updated — Alpha"); }));
  EXPECT_EQ(toastTitled("Play updated")->detail, "pushed 3 fields for en-US");
}

TEST_F(MetadataPushTest, AListingChangedAfterTheConfirmationIsNotSent) {
  auto tab = model(Platform::android);
  loaded(*tab);
  tab->push();
  ASSERT_TRUE(pumpUntil([&] { return tab->pushConfirmation().has_value(); }));
  project_.write("android/fastlane/metadata/android/en-US/video.txt", "https://example.com/video");
  tab->confirmPush();
  ASSERT_TRUE(pumpUntil([&] { return !tab->pushing(); }));
  EXPECT_TRUE(pushed().empty());
  ASSERT_TRUE(pumpUntil([&] { return toastTitled("Push failed — Alpha").has_value(); }));
  EXPECT_TRUE(toastTitled("Push failed")->detail->starts_with("The listing changed since you confirmed"));
}

TEST_F(MetadataPushTest, UnsavedFieldsBlockThePushWithTheirOwnReasons) {
  auto tab = model(Platform::android);
  loaded(*tab);
  tab->listingSession(MetadataFieldConfig::playFields()[0])->edit(std::string(40, 'x'));
  auto* changelog = tab->listingSession(MetadataFieldConfig::playFields()[3]);
  changelog->edit(std::string(600, 'x'));  // not a pushed field: ignored
  tab->push();
  ASSERT_TRUE(pumpUntil([&] { return !tab->pushing(); }));
  EXPECT_FALSE(tab->pushConfirmation());
  ASSERT_TRUE(pumpUntil([&] { return toastTitled("Not pushed").has_value(); }));
  EXPECT_EQ(toastTitled("Not pushed")->detail, "title (over the limit). The push sends what is saved on disk.");
}

}  // namespace
}  // namespace tw
