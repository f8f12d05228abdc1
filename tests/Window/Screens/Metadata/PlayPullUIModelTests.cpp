#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Screens/Metadata/PlayPullUIModel.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

struct RecordedToasts final : ToastPresenter {
  void show(ToastTone tone, const std::string& title, const std::optional<std::string>& detail) override {
    std::lock_guard lock(mutex);
    shown.push_back({tone, title, detail.value_or("")});
  }
  struct Shown {
    ToastTone tone;
    std::string title;
    std::string detail;
  };
  std::mutex mutex;
  std::vector<Shown> shown;
};

// The back end's answers, set per test; counts what the model asked.
struct FakePlay {
  std::optional<LockManager::LockInfo> holder;
  bool holderUnreadable = false;
  std::function<PlayPullResult()> pullAnswer = [] { return PlayPullResult{{"a.txt", "b.txt", "c.txt"}, "snap1", "log1", {}}; };
  std::function<PlayPullOptions()> optionsAnswer = [] { return PlayPullOptions{{"en-US"}, {}, {"title"}, {}, 0}; };
  std::function<void()> restoreAnswer = [] {};
  std::mutex queueMutex;  // the poll reads the queue off the GUI thread
  PullQueueState<PlayPullJob> queue;
  void setQueue(PullQueueState<PlayPullJob> state) {
    std::lock_guard lock(queueMutex);
    queue = std::move(state);
  }
  bool visible = true;
  Instant now = Instant{} + std::chrono::hours(1000);
  std::atomic<int> pulls{0}, optionReads{0}, clientAsks{0}, queueReads{0}, rescans{0};
  std::shared_ptr<RecordedToasts> toasts = std::make_shared<RecordedToasts>();

  PlayPullUIModel::Backend backend() {
    PlayPullUIModel::Backend b;
    b.currentApp = [](const AppSummary& app) { return app; };
    b.serviceAccountConfigured = [this] { ++clientAsks; return true; };
    b.queueState = [this](const std::string&) {
      ++queueReads;
      std::lock_guard lock(queueMutex);
      return queue;
    };
    b.options = [this](const std::filesystem::path&, Instant) { ++optionReads; return optionsAnswer(); };
    b.refreshOptions = [this](const std::filesystem::path&) { return optionsAnswer(); };
    b.androidLockHolder = [this](const std::string&) {
      if (holderUnreadable) throw std::runtime_error("bad lock file");
      return holder;
    };
    b.pull = [this](const std::string&, const std::filesystem::path&, const PlayPullSpec&, std::stop_token) {
      ++pulls;
      return pullAnswer();
    };
    b.restore = [this](const std::string&, const std::filesystem::path&, const std::string&) { restoreAnswer(); };
    b.readLog = [](const std::string& id) -> std::string {
      if (id == "missing") throw PullServiceError::fixed(PullServiceError::Case::logNotFound);
      return "log of " + id;
    };
    b.fullRescan = [this] { ++rescans; };
    b.isVisible = [this] { return visible; };
    b.now = [this] { return now; };
    b.toasts = toasts;
    return b;
  }
};

AppSummary androidApp(std::vector<Platform> platforms = {Platform::android}) {
  AppSummary app;
  app.id = "alpha";
  app.path = "/projects/alpha";
  app.platforms = std::move(platforms);
  return app;
}

class PlayPullUIModelTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::offscreenApplication(); }

  void pullAndWait(PlayPullUIModel& model, std::function<void()> onSuccess = {}) {
    model.pull(PlayPullSpec{}, std::move(onSuccess));
    ASSERT_TRUE(testing::pumpUntil([&] { return !model.pulling(); }));
  }

  FakePlay play;
};

TEST_F(PlayPullUIModelTest, SuccessfulPullNotifiesReloadsRescansThenFinishes) {
  PlayPullUIModel model(play.backend(), androidApp());
  std::vector<std::string> order;
  model.setOnFilesChanged([&](std::function<void()> done) {
    order.push_back("files");
    done();
  });
  pullAndWait(model, [&] { order.push_back("success:" + std::to_string(play.rescans.load())); });

  EXPECT_EQ(order, (std::vector<std::string>{"files", "success:1"}));
  ASSERT_EQ(model.toasts().size(), 1u);
  EXPECT_EQ(model.toasts()[0].id, 1);
  EXPECT_EQ(model.toasts()[0].kind, (PullToastItem::Kind{PullToastItem::Success{"snap1", 3, {}, std::nullopt}}));
}

TEST_F(PlayPullUIModelTest, RefusedAndFailedPullsLeaveOneFailureNotice) {
  struct Case {
    const char* name;
    std::function<void(FakePlay&)> arrange;
    std::string message;
    std::optional<std::string> logID;
    int pulls;
  };
  const std::vector<Case> cases = {
      {"deploy with lane", [](FakePlay& p) { p.holder = LockManager::LockInfo{"j1", 1, "beta", "android", {}}; },
       "An Android deploy (beta) is running — pull after it finishes.", std::nullopt, 0},
      {"deploy without lane", [](FakePlay& p) { p.holder = LockManager::LockInfo{}; },
       "An Android deploy (?) is running — pull after it finishes.", std::nullopt, 0},
      {"unreadable lock", [](FakePlay& p) { p.holderUnreadable = true; },
       "An Android deploy (?) is running — pull after it finishes.", std::nullopt, 0},
      {"engine failed", [](FakePlay& p) {
         p.pullAnswer = []() -> PlayPullResult { throw PullServiceError::pullFailed("fastlane exited 1", "log-7"); };
       }, "fastlane exited 1", "log-7", 1},
      {"queue full", [](FakePlay& p) {
         p.pullAnswer = []() -> PlayPullResult { throw PullServiceError::queueFull("queue is full"); };
       }, "queue is full", std::nullopt, 1},
      {"silent error", [](FakePlay& p) { p.pullAnswer = []() -> PlayPullResult { throw 42; }; }, "Pull failed",
       std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlay fake;
    c.arrange(fake);
    PlayPullUIModel model(fake.backend(), androidApp());
    bool reloaded = false, succeeded = false;
    model.setOnFilesChanged([&](std::function<void()> done) { reloaded = true; done(); });
    pullAndWait(model, [&] { succeeded = true; });
    EXPECT_EQ(fake.pulls.load(), c.pulls);
    ASSERT_EQ(model.toasts().size(), 1u);
    EXPECT_EQ(model.toasts()[0].kind, (PullToastItem::Kind{PullToastItem::Failure{c.message, c.logID}}));
    EXPECT_FALSE(reloaded);
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(fake.rescans.load(), 0);
  }
}

TEST_F(PlayPullUIModelTest, SecondPullWhilePullingIsIgnoredAndIdsAreNeverReused) {
  PlayPullUIModel model(play.backend(), androidApp());
  model.pull(PlayPullSpec{});
  model.pull(PlayPullSpec{});
  ASSERT_TRUE(testing::pumpUntil([&] { return !model.pulling(); }));
  EXPECT_EQ(play.pulls.load(), 1);
  EXPECT_EQ(model.toasts().size(), 1u);

  model.dismissToast(1);
  model.dismissToast(99);  // no longer there: nothing changes
  EXPECT_TRUE(model.toasts().empty());
  pullAndWait(model);
  ASSERT_EQ(model.toasts().size(), 1u);
  EXPECT_EQ(model.toasts()[0].id, 2);
}

TEST_F(PlayPullUIModelTest, OptionsAreReusedForFiveSecondsAndReadAgainAfterFailureOrPull) {
  PlayPullUIModel model(play.backend(), androidApp());
  auto load = [&] {
    bool done = false;
    model.loadOptions([&] { done = true; });
    ASSERT_TRUE(testing::pumpUntil([&] { return done; }));
  };
  load();
  EXPECT_TRUE(model.options().has_value());
  play.now += std::chrono::seconds(4);
  load();
  EXPECT_EQ(play.optionReads.load(), 1);
  play.now += std::chrono::seconds(1);  // 5 s is no longer "less than 5"
  load();
  EXPECT_EQ(play.optionReads.load(), 2);

  pullAndWait(model);
  load();
  EXPECT_EQ(play.optionReads.load(), 3);

  play.optionsAnswer = []() -> PlayPullOptions { throw std::runtime_error("no state"); };
  play.now += std::chrono::seconds(10);
  load();
  EXPECT_FALSE(model.options().has_value());
  EXPECT_TRUE(model.optionsFetchedAt().has_value());
  load();  // a failed load is retried at once
  EXPECT_EQ(play.optionReads.load(), 5);
  EXPECT_TRUE(play.toasts->shown.empty());
}

TEST_F(PlayPullUIModelTest, RefreshAvailableAtFollowsTheRateLimit) {
  PlayPullUIModel model(play.backend(), androidApp());
  EXPECT_FALSE(model.refreshAvailableAt());
  for (std::int64_t remaining : {0, 45}) {
    play.optionsAnswer = [remaining] { return PlayPullOptions{{}, {}, {}, {}, remaining}; };
    model.refreshOptions();
    ASSERT_TRUE(testing::pumpUntil([&] { return !model.refreshing(); }));
    if (remaining == 0) {
      EXPECT_FALSE(model.refreshAvailableAt());
    } else {
      EXPECT_EQ(model.refreshAvailableAt(), play.now + std::chrono::seconds(45));
    }
  }
  play.optionsAnswer = []() -> PlayPullOptions { throw PullServiceError::fixed(PullServiceError::Case::rateLimited); };
  model.refreshOptions();
  ASSERT_TRUE(testing::pumpUntil([&] { return !model.refreshing(); }));
  ASSERT_EQ(play.toasts->shown.size(), 1u);
  EXPECT_EQ(play.toasts->shown[0].tone, ToastTone::warn);
  EXPECT_EQ(play.toasts->shown[0].title, "Refresh Play options failed");
  EXPECT_EQ(model.options()->rateLimitRemainingS, 45);  // kept
}

TEST_F(PlayPullUIModelTest, RestoreRemovesOnlyItsNoticeAndAFailedOneKeepsIt) {
  PlayPullUIModel model(play.backend(), androidApp());
  pullAndWait(model);
  pullAndWait(model);
  int reloads = 0;
  model.setOnFilesChanged([&](std::function<void()> done) { ++reloads; done(); });

  play.restoreAnswer = [] { throw PullServiceError::fixed(PullServiceError::Case::snapshotNotFound); };
  model.restore("snap1", 1);
  ASSERT_TRUE(testing::pumpUntil([&] { return !model.restoring(); }));
  EXPECT_EQ(model.toasts().size(), 2u);
  ASSERT_EQ(play.toasts->shown.size(), 1u);
  EXPECT_EQ(play.toasts->shown[0].title, "Restore failed");
  EXPECT_EQ(reloads, 0);

  play.restoreAnswer = [] {};
  const int rescansBefore = play.rescans.load();
  model.restore("snap1", 1);
  ASSERT_TRUE(testing::pumpUntil([&] { return !model.restoring(); }));
  ASSERT_EQ(model.toasts().size(), 1u);
  EXPECT_EQ(model.toasts()[0].id, 2);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(play.rescans.load(), rescansBefore + 1);
}

TEST_F(PlayPullUIModelTest, LogIsShownOrItsFailureToasted) {
  PlayPullUIModel model(play.backend(), androidApp());
  model.viewLog("log-7");
  ASSERT_TRUE(testing::pumpUntil([&] { return model.logText().has_value(); }));
  EXPECT_EQ(*model.logText(), "log of log-7");
  model.viewLog("missing");
  ASSERT_TRUE(testing::pumpUntil([&] { return !play.toasts->shown.empty(); }));
  EXPECT_EQ(play.toasts->shown[0].title, "Could not read pull log");
  EXPECT_EQ(*model.logText(), "log of log-7");
  model.closeLog();
  EXPECT_FALSE(model.logText());
}

TEST_F(PlayPullUIModelTest, AvailabilityAndQueueSize) {
  {
    PlayPullUIModel iosOnly(play.backend(), androidApp({Platform::ios}));
    iosOnly.refreshAvailability();
    EXPECT_FALSE(iosOnly.available());
    EXPECT_EQ(play.clientAsks.load(), 0);
  }
  PlayPullUIModel model(play.backend(), androidApp());
  bool done = false;
  model.refreshAvailability([&] { done = true; });
  ASSERT_TRUE(testing::pumpUntil([&] { return done; }));
  EXPECT_TRUE(model.available());

  play.visible = false;
  model.startQueuePoll();
  EXPECT_EQ(play.queueReads.load(), 0);  // hidden: no reads
  play.visible = true;
  play.setQueue({PlayPullJob{"j1", {}, "all", ""}, {PlayPullJob{"j2", {}, "all", ""}, PlayPullJob{"j3", {}, "all", ""}}});
  ASSERT_TRUE(testing::pumpUntil([&] { return model.queueTotal() == 3; }));
  play.setQueue({});
  ASSERT_TRUE(testing::pumpUntil([&] { return model.queueTotal() == 0; }));
  model.stopQueuePoll();
}

}  // namespace
}  // namespace tw
