// The Deploy tab's model over a real job engine, real lock files and a real project folder.
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>

#include <sys/stat.h>

#include "TWDomain/Deploy/DeployRequest.hpp"
#include "TWExecution/JobEvent.hpp"
#include "Tidewell/Window/Kit/JobLogModel.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabModel.hpp"
#include "tests/Window/Screens/Deploy/DeployTabTestKit.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;

DeployRequest request(const std::string& platform, const std::string& lane) {
  DeployRequest request;
  request.platform = platform;
  request.lane = lane;
  return request;
}

class DeployTabModelTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    world_ = std::make_unique<testing::DeployTabWorld>(home_);
  }

  std::unique_ptr<DeployTabModel> model(std::optional<Platform> platform = Platform::android) {
    return std::make_unique<DeployTabModel>(world_->backend(), world_->app, platform);
  }

  static void refreshed(DeployTabModel& tab) {
    bool done = false;
    tab.refresh([&] { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
  }

  std::unique_ptr<testing::DeployTabWorld> world_;
};

TEST_F(DeployTabModelTest, OpensOnThePlatformWithFastlaneAndReadsItsLanes) {
  world_->fastfile("android", {"internal", "production", "custom_lane"});
  auto android = model(std::nullopt);
  EXPECT_EQ(android->platform(), Platform::android);
  ASSERT_TRUE(pumpUntil([&] { return android->lanesLoaded(); }));
  EXPECT_EQ(android->platformLanes(), (std::vector<std::string>{"internal", "production", "custom_lane"}));

  world_->app.health.android.fastlane = false;
  EXPECT_EQ(model(std::nullopt)->platform(), Platform::ios);
  world_->app.platforms.clear();
  EXPECT_EQ(model(std::nullopt)->platform(), Platform::android);
}

TEST_F(DeployTabModelTest, LaneButtonsAndRequestsRefuseWithTheRightToast) {
  world_->fastfile("android", {"internal", "production"});
  auto tab = model();
  refreshed(*tab);

  tab->openLane("beta");
  EXPECT_FALSE(tab->pickedLane());
  ASSERT_FALSE(world_->toasts->all().empty());
  EXPECT_EQ(world_->lastToast().tone, ToastTone::err);
  EXPECT_EQ(world_->lastToast().title, "Lane not available");
  EXPECT_EQ(world_->lastToast().detail, "beta not found in this app's android Fastfile");

  tab->requestLane("beta");
  EXPECT_EQ(world_->lastToast().title, "No beta lane");
  EXPECT_EQ(world_->lastToast().detail,
            "Alpha's android Fastfile has no beta lane — re-run Wire Android Signing + Fastlane… (Force overwrite) to "
            "restore it.");

  world_->app.platforms = {Platform::android};
  auto androidOnly = model();
  refreshed(*androidOnly);
  androidOnly->requestLane("ios_app_store");
  EXPECT_EQ(world_->lastToast().title, "No iOS side");
  EXPECT_EQ(world_->lastToast().detail, "Alpha has no ios project, so ios_app_store can't run.");
  EXPECT_EQ(androidOnly->platform(), Platform::android);

  const auto before = world_->toasts->all().size();
  tab->requestLane("no_such_lane");
  EXPECT_EQ(world_->toasts->all().size(), before);

  tab->openLane("internal");
  ASSERT_TRUE(tab->pickedLane());
  EXPECT_EQ(tab->pickedLane()->id, "internal");
}

TEST_F(DeployTabModelTest, AHeldLockRefusesLanesAndNamesItsLane) {
  world_->fastfile("android", {"internal"});
  world_->lockFor("android", "outsider-job-0001", "production");
  auto tab = model();
  refreshed(*tab);
  ASSERT_TRUE(tab->isLocked());
  tab->openLane("internal");
  EXPECT_FALSE(tab->pickedLane());
  EXPECT_EQ(world_->lastToast().title, "Lock held");
  EXPECT_EQ(world_->lastToast().detail, "Alpha already has a android deploy in flight (production)");
}

TEST_F(DeployTabModelTest, ALockOfAJobThisProcessDoesNotRunIsShownButNeverFollowed) {
  world_->lockFor("android", "elsewhere-1234", "production");
  auto tab = model();
  refreshed(*tab);
  EXPECT_TRUE(tab->isLocked());
  EXPECT_FALSE(tab->activeJobId());
  EXPECT_FALSE(tab->stream());
  EXPECT_TRUE(world_->toasts->all().empty());
}

TEST_F(DeployTabModelTest, ALockOfARunningJobIsAdoptedAndFollowedToItsEnd) {
  const auto job = world_->jobs->create("deploy", {{"lane", "internal"}});
  world_->lockFor("android", job.id, "internal");
  world_->jobs->append(job.id, JobEvent::log(JobEvent::Stream::stdOut, "building"));
  auto tab = model();
  refreshed(*tab);
  ASSERT_EQ(tab->activeJobId(), job.id);
  EXPECT_EQ(tab->activeDeployLane(), "internal");
  EXPECT_TRUE(tab->deployRunning());
  ASSERT_TRUE(pumpUntil([&] { return !tab->streamLines().empty(); }));
  EXPECT_EQ(tab->streamLines().front().text, "building");

  // A running deploy refuses a navigation request for another lane.
  tab->requestLane("beta");
  EXPECT_EQ(world_->lastToast().title, "A deploy is already running");
  EXPECT_EQ(world_->lastToast().detail, "Wait for internal to finish, or cancel it first.");

  world_->jobs->append(job.id, JobEvent::done(0));
  ASSERT_TRUE(pumpUntil([&] { return tab->finishedJobId().has_value(); }));
  EXPECT_FALSE(tab->activeJobId());
  EXPECT_EQ(tab->finishedLane(), "internal");
  EXPECT_EQ(world_->lastToast().tone, ToastTone::ok);
  EXPECT_EQ(world_->lastToast().title, "Deploy succeeded — Alpha");
  EXPECT_EQ(world_->lastToast().detail, "exit 0");
  // The lock file of the ended job is still there: the tab does not follow it again.
  refreshed(*tab);
  EXPECT_FALSE(tab->activeJobId());
}

TEST_F(DeployTabModelTest, OutcomesOfAnEndedJob) {
  struct Case {
    std::optional<std::string> error;
    std::optional<std::int32_t> exit;
    DeployTabModel::Outcome outcome;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 0, DeployTabModel::Outcome::succeeded},
      {std::nullopt, 1, DeployTabModel::Outcome::failed},
      {std::nullopt, std::nullopt, DeployTabModel::Outcome::failed},
      {"CANCELLED by the user", std::nullopt, DeployTabModel::Outcome::cancelled},
      {"fastlane crashed", 0, DeployTabModel::Outcome::failed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeployTabModel::outcome(c.error, c.exit), c.outcome) << c.error.value_or("-");
  }
  EXPECT_EQ(DeployTabModel::jobKindTitle("dsym_upload"), "dSYM upload");
  EXPECT_EQ(DeployTabModel::jobKindTitle(std::nullopt), "Deploy");
  EXPECT_EQ(DeployTabModel::successDetail(Platform::ios, "ios_testflight"),
            "Uploaded. TestFlight processing usually takes 10–30 min.");
  EXPECT_EQ(DeployTabModel::successDetail(Platform::android, "ios_testflight"), "exit 0");
}

TEST_F(DeployTabModelTest, CancelReachesOnlyTheJobNamedWhileItStillRuns) {
  std::atomic<int> cancels{0};
  const auto job = world_->jobs->create("deploy", {}, [&] {
    ++cancels;
    return true;
  });
  auto tab = model();
  tab->follow(job.id, "production", Platform::android);

  bool done = false;
  tab->cancelActiveJob("some-other-job", [&] { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_EQ(cancels.load(), 0);
  EXPECT_EQ(world_->lastToast().title, "Nothing to cancel");

  done = false;
  tab->cancelActiveJob(job.id, [&] { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_EQ(cancels.load(), 1);

  world_->jobs->append(job.id, JobEvent::error("cancelled by user"));
  ASSERT_TRUE(pumpUntil([&] { return tab->finishedJobId().has_value(); }));
  EXPECT_EQ(world_->lastToast().tone, ToastTone::warn);
  EXPECT_EQ(world_->lastToast().title, "Deploy cancelled — Alpha");

  // Once ended, the dialog's job is no longer cancelled, even by its own id.
  done = false;
  tab->cancelActiveJob(job.id, [&] { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_EQ(cancels.load(), 1);
}

TEST_F(DeployTabModelTest, StartFollowsTheNewJobOrReturnsTheRefusal) {
  auto backend = world_->backend();
  std::vector<std::string> announced;
  backend.startDeploy = [jobs = world_->jobs](const std::string& appId, const std::filesystem::path&,
                                              const DeployRequest& request) -> DeployService::Started {
    if (request.lane == "production") throw DeployStartError::preflightFailing("android");
    const auto job = jobs->create("deploy");
    return {job.id, request.lane, appId, request.platform};
  };
  backend.announceStarted = [&](const DeployService::Started& started) { announced.push_back(started.jobId); };
  DeployTabModel tab(backend, world_->app, Platform::android);
  tab.setPickedLane(DeployLane::lane("production"));

  std::optional<std::optional<std::string>> answer;
  tab.start(request("android", "production"), [&](std::optional<std::string> reason) { answer = reason; });
  ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
  ASSERT_TRUE(answer->has_value());
  EXPECT_FALSE(answer->value().empty());
  EXPECT_TRUE(tab.pickedLane());
  EXPECT_FALSE(tab.activeJobId());
  EXPECT_TRUE(announced.empty());
  EXPECT_TRUE(world_->toasts->all().empty());

  tab.toggleInspect("old-job");
  answer.reset();
  tab.start(request("ios", "ios_testflight"), [&](std::optional<std::string> reason) { answer = reason; });
  ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(answer->has_value());
  EXPECT_FALSE(tab.pickedLane());
  EXPECT_FALSE(tab.inspectedJobId());
  ASSERT_TRUE(tab.activeJobId());
  EXPECT_EQ(tab.activeDeployPlatform(), Platform::ios);
  EXPECT_EQ(announced, std::vector<std::string>{*tab.activeJobId()});
  EXPECT_EQ(world_->lastToast().title, "Deploy started — Alpha");
  EXPECT_EQ(world_->lastToast().detail, "lane: ios_testflight");
}

TEST_F(DeployTabModelTest, SavedLogsOpenCloseAndShowOnlyTheLastMegabyte) {
  world_->writeFile(world_->jobsFolder / "small.log", "step one\nERROR: boom\n! warned");
  auto tab = model();
  tab->toggleInspect("small");
  ASSERT_TRUE(pumpUntil([&] { return tab->inspectedLoadedJobId() == "small"; }));
  ASSERT_EQ(tab->inspectedLines().size(), 3u);
  EXPECT_EQ(tab->inspectedLines()[1].kind, ConsoleLine::Kind::error);
  EXPECT_EQ(tab->inspectedLines()[2].kind, ConsoleLine::Kind::error);
  EXPECT_EQ(tab->inspectedLines()[0].kind, ConsoleLine::Kind::stdOut);

  std::string big(1'200'000, 'x');
  for (std::size_t i = 99; i < big.size(); i += 100) big[i] = '\n';
  world_->writeFile(world_->jobsFolder / "big.log", big);
  tab->toggleInspect("big");
  ASSERT_TRUE(pumpUntil([&] { return tab->inspectedLoadedJobId() == "big"; }));
  ASSERT_FALSE(tab->inspectedLines().empty());
  EXPECT_EQ(tab->inspectedLines().front().kind, ConsoleLine::Kind::meta);
  EXPECT_EQ(tab->inspectedLines().front().text,
            "… log truncated — showing the last 1.0 MB of 1.2 MB; the beginning was skipped");
  EXPECT_LE(tab->inspectedLines().size(), 10'002u);

  tab->toggleInspect("big");
  EXPECT_FALSE(tab->inspectedJobId());
  EXPECT_TRUE(tab->inspectedLines().empty());

  // A job id that is not a plain name reads nothing.
  tab->toggleInspect("../../etc/passwd");
  ASSERT_TRUE(pumpUntil([&] { return tab->inspectedLoadedJobId().has_value(); }));
  EXPECT_TRUE(tab->inspectedLines().empty());
}

TEST_F(DeployTabModelTest, ParsesLogLines) {
  using Kind = ConsoleLine::Kind;
  EXPECT_TRUE(DeployTabModel::parseLogLines("").empty());
  const auto lines = DeployTabModel::parseLogLines("a\r\nFatal: x\n\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (DeployTabModel::LogLine{Kind::stdOut, "a\r"}));
  EXPECT_EQ(lines[1].kind, Kind::error);
  EXPECT_EQ(lines[3], (DeployTabModel::LogLine{Kind::stdOut, ""}));
}

TEST_F(DeployTabModelTest, RecordsSplitIntoRecentRunsOfThePlatformAndReleases) {
  for (int i = 0; i < 7; ++i) {
    const std::string id = "job-a" + std::to_string(i);
    world_->writeFile(world_->jobsFolder / (id + ".json"),
                      R"({"id":")" + id + R"(","appId":"alpha","lane":"internal","platform":"android",)" +
                          R"("startedAt":"2026-01-0)" + std::to_string(i + 1) + R"(T10:00:00Z","status":"succeeded"})");
  }
  world_->writeFile(world_->jobsFolder / "job-i.json",
                    R"({"id":"job-i","appId":"alpha","lane":"ios_testflight","platform":"ios",)"
                    R"("startedAt":"2026-02-01T10:00:00Z","status":"failed"})");
  world_->writeFile(world_->jobsFolder / "job-other.json",
                    R"({"id":"job-other","appId":"beta","lane":"internal","platform":"android",)"
                    R"("startedAt":"2026-02-02T10:00:00Z","status":"failed"})");
  auto tab = model();
  EXPECT_FALSE(tab->releasesLoaded());
  refreshed(*tab);
  EXPECT_TRUE(tab->releasesLoaded());
  ASSERT_EQ(tab->recent().size(), 5u);
  EXPECT_EQ(tab->recent().front().id, "job-a6");
  EXPECT_EQ(tab->releases().size(), 8u);
  EXPECT_EQ(tab->releases().front().id, "job-i");

  tab->switchPlatform(Platform::ios);
  ASSERT_EQ(tab->recent().size(), 1u);
  EXPECT_EQ(tab->recent().front().id, "job-i");
}

TEST_F(DeployTabModelTest, PlatformSwitchKeepsAFollowedJobAndDropsTheRest) {
  const auto job = world_->jobs->create("deploy");
  auto tab = model();
  tab->setPickedLane(DeployLane::lane("internal"));
  tab->follow(job.id, "internal", Platform::android);
  tab->switchPlatform(Platform::ios);
  EXPECT_FALSE(tab->pickedLane());
  EXPECT_EQ(tab->activeJobId(), job.id);
  EXPECT_TRUE(tab->stream());
  EXPECT_FALSE(tab->preflight());

  tab->setPickedLane(DeployLane::lane("ios_testflight"));
  tab->switchPlatform(Platform::ios);
  EXPECT_TRUE(tab->pickedLane());
}

TEST_F(DeployTabModelTest, SigningSummaryAndDsymWaitTexts) {
  auto tab = model();
  EXPECT_FALSE(tab->signingChecked());
  EXPECT_EQ(tab->signingSummary(), "no signing config");
  EXPECT_EQ(tab->dsymWaitMessage(), "Wait for the active iOS deploy to finish before uploading dSYMs.");
  const auto job = world_->jobs->create("deploy");
  tab->follow(job.id, "production", Platform::android);
  EXPECT_EQ(tab->dsymWaitMessage(), "Wait for the active Android deploy (production) to finish before uploading dSYMs.");
  tab->uploadDsyms();
  EXPECT_EQ(world_->lastToast().title, "Lock held");
}

TEST_F(DeployTabModelTest, OnePollRunsWhileOnScreenAndAFailedPreflightRunnerIsAFailedCheck) {
  auto backend = world_->backend();
  backend.runPreflight = [](const std::string&, const std::filesystem::path&, Platform) -> PreflightResult {
    throw std::runtime_error("script missing");
  };
  DeployTabModel tab(backend, world_->app, Platform::android);
  tab.onAppear();
  tab.onAppear();
  EXPECT_TRUE(tab.polling());
  EXPECT_EQ(tab.findChildren<QTimer*>().size(), 1);
  ASSERT_TRUE(pumpUntil([&] { return tab.preflight().has_value() && !tab.preflightRunning(); }));
  EXPECT_FALSE(tab.preflight()->ok);
  ASSERT_EQ(tab.preflight()->checks.size(), 1u);
  EXPECT_EQ(tab.preflight()->checks[0].name, "preflight runner failed");
  EXPECT_EQ(tab.preflight()->checks[0].message, "script missing");
  tab.onDisappear();
  EXPECT_FALSE(tab.polling());
}

TEST_F(DeployTabModelTest, AFifoAtTheLockPathNeverHoldsTheRefresh) {
  const auto fifo = home_ / "locks" / "alpha.android.lock";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto tab = model();
  refreshed(*tab);
  EXPECT_TRUE(tab->releasesLoaded());
  EXPECT_FALSE(tab->activeJobId());
}

TEST_F(DeployTabModelTest, PollRefreshesWhenTheLockChanges) {
  auto tab = model();
  refreshed(*tab);
  EXPECT_FALSE(tab->isLocked());
  world_->lockFor("android", "elsewhere-5678", "beta");
  bool done = false;
  tab->pollTick(false, [&] { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_TRUE(tab->isLocked());
  EXPECT_EQ(tab->lock()->lane, "beta");
}

}  // namespace
}  // namespace tw
