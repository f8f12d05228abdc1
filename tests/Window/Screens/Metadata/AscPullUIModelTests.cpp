#include <gtest/gtest.h>

#include <stdexcept>

#include "Tidewell/Window/Screens/Metadata/AscPullUIModel.hpp"
#include "Tidewell/Window/Screens/Metadata/PullModelSupport.hpp"
#include "tests/Window/Screens/Metadata/PullBackendFakes.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::AscBackendFake;

AppSummary iosApp(std::optional<std::string> bundle = "com.example.alpha", std::vector<Platform> platforms = {Platform::ios}) {
  AppSummary app;
  app.id = "alpha";
  app.path = "/projects/alpha";
  app.iosBundleId = std::move(bundle);
  app.platforms = std::move(platforms);
  return app;
}

class AscPullUIModelTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::offscreenApplication(); }

  void pullAndWait(AscPullUIModel& model, std::function<void()> onSuccess = {}) {
    model.pull(AscPullSpec{}, std::move(onSuccess));
    ASSERT_TRUE(testing::pumpUntil([&] { return !model.pulling(); }));
  }
  void seed(AscPullUIModel& model) {
    bool done = false;
    model.seedSource([&] { done = true; });
    ASSERT_TRUE(testing::pumpUntil([&] { return done; }));
  }
  void load(AscPullUIModel& model) {
    bool done = false;
    model.loadOptions([&] { done = true; });
    ASSERT_TRUE(testing::pumpUntil([&] { return done; }));
  }

  AscBackendFake asc;
};

TEST_F(AscPullUIModelTest, SeedingPicksTheVersionOnSaleOnceAndNeverOverridesTheUser) {
  AscPullUIModel model(asc.backend(), iosApp());
  seed(model);
  EXPECT_EQ(model.source(), "live");
  EXPECT_FALSE(model.sourceTouched());
  EXPECT_TRUE(model.sourceSeeded());
  model.setSource("editable");
  EXPECT_TRUE(model.sourceTouched());
  seed(model);  // a second seeding changes nothing
  EXPECT_EQ(model.source(), "editable");

  // The user chooses while the cached state is read: the choice stands.
  AscPullUIModel racing(asc.backend(), iosApp());
  asc.cachedAnswer = [] { return std::string("live"); };
  bool done = false;
  racing.seedSource([&] { done = true; });
  racing.setSource("editable");  // same value as before: not a change, so not touched
  racing.setSource("live");
  racing.setSource("editable");
  ASSERT_TRUE(testing::pumpUntil([&] { return done; }));
  EXPECT_EQ(racing.source(), "editable");

  AscPullUIModel noBundle(asc.backend(), iosApp(std::nullopt));
  seed(noBundle);
  EXPECT_TRUE(noBundle.sourceSeeded());
  EXPECT_EQ(noBundle.source(), "editable");
}

TEST_F(AscPullUIModelTest, SuccessNoticeCarriesFallbackAndBackfillNotesReadAfterTheReload) {
  struct Case {
    const char* name;
    bool fallback;
    std::vector<std::string> backfilled;
    std::optional<std::string> note;
  };
  const std::vector<Case> cases = {
      {"neither", false, {}, std::nullopt},
      {"fallback only", true, {}, "editable version — no live version yet"},
      {"both", true, {"subtitle", "keywords"},
       "editable version — no live version yet; 2 backfilled from config: subtitle, keywords"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AscBackendFake fake;
    fake.pullAnswer = [&c] { return AscPullResult{{"x"}, std::nullopt, "log", {"de-DE/name"}, c.fallback, "editable"}; };
    AscPullUIModel model(fake.backend(), iosApp());
    std::vector<std::string> backfilled;  // what the reload finds
    std::vector<std::string> order;
    model.setBackfilledFields([&] { return backfilled; });
    model.setOnFilesChanged([&](std::function<void()> done) {
      order.push_back("reload");
      backfilled = c.backfilled;
      done();
    });
    pullAndWait(model, [&] { order.push_back("success:" + std::to_string(fake.rescans.load())); });
    EXPECT_EQ(order, (std::vector<std::string>{"reload", "success:1"}));
    ASSERT_EQ(model.toasts().size(), 1u);
    EXPECT_EQ(model.toasts()[0].kind,
              (PullToastItem::Kind{PullToastItem::Success{std::nullopt, 1, {"de-DE/name"}, c.note}}));
  }
}

TEST_F(AscPullUIModelTest, DeployLockAndFailuresBecomeFailureNotices) {
  struct Case {
    const char* name;
    std::function<void(AscBackendFake&)> arrange;
    std::string message;
    std::optional<std::string> logID;
    std::size_t pulls;
  };
  const std::vector<Case> cases = {
      {"deploy", [](AscBackendFake& f) { f.holder = LockManager::LockInfo{"j", 1, "release", "ios", {}}; },
       "An iOS deploy (release) is running — pull after it finishes.", std::nullopt, 0},
      {"deploy without lane", [](AscBackendFake& f) { f.holder = LockManager::LockInfo{}; },
       "An iOS deploy (?) is running — pull after it finishes.", std::nullopt, 0},
      {"engine", [](AscBackendFake& f) {
         f.pullAnswer = []() -> AscPullResult { throw PullServiceError::pullFailed("deliver exited 1", "log-9"); };
       }, "deliver exited 1", "log-9", 1},
      {"no key", [](AscBackendFake& f) {
         f.pullAnswer = []() -> AscPullResult { throw PullServiceError::fixed(PullServiceError::Case::noAscKey); };
       }, PullServiceError::fixed(PullServiceError::Case::noAscKey).message, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AscBackendFake fake;
    c.arrange(fake);
    AscPullUIModel model(fake.backend(), iosApp());
    bool succeeded = false, reloaded = false;
    model.setOnFilesChanged([&](std::function<void()> done) { reloaded = true; done(); });
    pullAndWait(model, [&] { succeeded = true; });
    EXPECT_EQ(fake.specs.size(), c.pulls);
    ASSERT_EQ(model.toasts().size(), 1u);
    EXPECT_EQ(model.toasts()[0].kind, (PullToastItem::Kind{PullToastItem::Failure{c.message, c.logID}}));
    EXPECT_FALSE(succeeded);
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(fake.rescans.load(), 0);
  }
}

TEST_F(AscPullUIModelTest, SingleFieldPullsReadTheEditableVersionOncePerField) {
  AscPullUIModel model(asc.backend(), iosApp());
  model.setSource("live");
  model.pullField("subtitle", "de-DE");
  model.pullField("subtitle", "de-DE");
  model.pullField("keywords", "de-DE");
  EXPECT_EQ(model.fieldPulling(), (std::set<std::string>{"subtitle", "keywords"}));
  EXPECT_FALSE(model.pulling());
  ASSERT_TRUE(testing::pumpUntil([&] { return model.fieldPulling().empty(); }));
  ASSERT_EQ(asc.specs.size(), 2u);
  for (const AscPullSpec& spec : asc.specs) {
    EXPECT_EQ(spec.source, "editable");
    EXPECT_EQ(spec.locales, PlayPullLocales::list({"de-DE"}));
    EXPECT_FALSE(spec.deviceClasses);
    EXPECT_FALSE(spec.pullIcon);
  }
  EXPECT_EQ(model.toasts().size(), 2u);
}

TEST_F(AscPullUIModelTest, FullSpecFollowsScopeSourceAndLoadedDeviceClasses) {
  AscPullUIModel model(asc.backend(), iosApp());
  AscPullSpec before = model.fullSpec("de-DE", PullLocaleScope::current, "live");
  EXPECT_EQ(before.locales, PlayPullLocales::list({"de-DE"}));
  EXPECT_EQ(before.source, "live");
  EXPECT_FALSE(before.deviceClasses);  // no options: no screenshots
  EXPECT_TRUE(before.pullIcon);
  EXPECT_EQ(before.fields, (std::vector<std::string>{"name", "subtitle", "description", "keywords", "promotional_text",
                                                     "release_notes", "support_url", "marketing_url"}));
  load(model);
  AscPullSpec after = model.fullSpec("de-DE", PullLocaleScope::all, "editable");
  EXPECT_EQ(after.locales, PlayPullLocales::all());
  EXPECT_EQ(after.deviceClasses, (std::vector<std::string>{"APP_IPHONE_67", "APP_IPAD_PRO_129"}));
}

TEST_F(AscPullUIModelTest, OptionsLoadRecordsTheAttemptAndIsRetriedAfterFailure) {
  asc.optionsAnswer = []() -> AscPullOptions { throw std::runtime_error("no cache"); };
  AscPullUIModel model(asc.backend(), iosApp());
  EXPECT_FALSE(model.optionsAttempted());
  load(model);
  EXPECT_TRUE(model.optionsAttempted());
  EXPECT_FALSE(model.options());
  EXPECT_FALSE(model.optionsLoading());
  load(model);
  EXPECT_EQ(asc.optionReads.load(), 2);

  asc.optionsAnswer = [] { return AscPullOptions{{}, {}, {}, {}, 42}; };
  load(model);
  asc.now += std::chrono::seconds(2);
  load(model);
  EXPECT_EQ(asc.optionReads.load(), 3);
  EXPECT_EQ(model.refreshAvailableAt(), asc.now - std::chrono::seconds(2) + std::chrono::seconds(42));
}

TEST_F(AscPullUIModelTest, RestoreAndLogFailuresGoToTheWindowToasts) {
  AscPullUIModel model(asc.backend(), iosApp());
  pullAndWait(model);
  asc.restoreAnswer = [] { throw PullServiceError::fixed(PullServiceError::Case::snapshotNotFound); };
  model.restore("snap1", 1);
  ASSERT_TRUE(testing::pumpUntil([&] { return !model.restoring(); }));
  EXPECT_EQ(model.toasts().size(), 1u);
  asc.restoreAnswer = [] {};
  model.restore("snap1", 1);
  ASSERT_TRUE(testing::pumpUntil([&] { return !model.restoring(); }));
  EXPECT_TRUE(model.toasts().empty());
  EXPECT_FALSE(model.optionsFetchedAt());

  model.viewLog("missing");
  ASSERT_TRUE(testing::pumpUntil([&] { return asc.toasts->shown.size() == 2; }));
  EXPECT_EQ(asc.toasts->shown[0].title, "Restore failed");
  EXPECT_EQ(asc.toasts->shown[1].title, "Could not read pull log");
  EXPECT_FALSE(model.logText());
}

TEST_F(AscPullUIModelTest, ANoticeThatCanUndoItsPullStaysUntilDismissed) {
  using std::chrono::seconds;
  const auto lifetime = [](PullToastItem::Kind kind) {
    return pull_support::noticeLifetime(kind, AscPullUIModel::successLifetime, AscPullUIModel::failureLifetime);
  };
  EXPECT_EQ(lifetime(PullToastItem::Success{"snap", 3, {}, std::nullopt}), std::nullopt);
  EXPECT_EQ(lifetime(PullToastItem::Success{std::nullopt, 0, {"x"}, std::nullopt}), seconds(30));
  EXPECT_EQ(lifetime(PullToastItem::Failure{"failed", "log"}), seconds(60));
}

TEST_F(AscPullUIModelTest, AvailabilityNeedsTheIosPlatformAndAKey) {
  AscPullUIModel android(asc.backend(), iosApp("b", {Platform::android}));
  android.refreshAvailability();
  EXPECT_FALSE(android.available());
  EXPECT_EQ(asc.clientAsks.load(), 0);
  AscPullUIModel model(asc.backend(), iosApp());
  bool done = false;
  model.refreshAvailability([&] { done = true; });
  ASSERT_TRUE(testing::pumpUntil([&] { return done; }));
  EXPECT_TRUE(model.available());
  EXPECT_EQ(AscPullUIModel::sourceLabel("live"), "live");
  EXPECT_EQ(AscPullUIModel::sourceLabel("beta"), "beta");
}

}  // namespace
}  // namespace tw
