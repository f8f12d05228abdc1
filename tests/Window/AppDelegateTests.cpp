#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>

#include <fstream>

#include "TWExecution/JobManager.hpp"
#include "Tidewell/Window/Shell/AppDelegate.hpp"
#include "WindowFixture.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

class AppDelegateTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    delegate_ = std::make_unique<AppDelegate>();
    delegate_->quitApplication = [this] { ++quits_; };
    delegate_->anyWindowVisible = [this] { return windowVisible_; };
    delegate_->mainWindowVisible = [this] { return windowVisible_; };
    delegate_->openMainWindow = [this] { ++opened_; };
    delegate_->askQuit = [this](const std::vector<std::string>& labels) {
      asked_.push_back(labels);
      return answerQuit_;
    };
  }
  void TearDown() override {
    delegate_.reset();
    WindowTest::TearDown();
  }
  void runJob() { services_->jobs->create("deploy", {{"appId", "weather_now"}}); }

  std::unique_ptr<AppDelegate> delegate_;
  int quits_ = 0;
  int opened_ = 0;
  bool windowVisible_ = true;
  bool answerQuit_ = false;
  std::vector<std::vector<std::string>> asked_;
};

TEST_F(AppDelegateTest, AQuitAsksOnlyWhenWorkWouldBeCancelled) {
  EXPECT_EQ(AppDelegate::shared(), delegate_.get());
  delegate_->requestQuit();  // no container yet: at once
  EXPECT_EQ(quits_, 1);

  open();
  delegate_->services = services_;
  delegate_->requestQuit();
  ASSERT_TRUE(pumpUntil([&] { return quits_ == 2; }));
  EXPECT_TRUE(asked_.empty());

  runJob();
  delegate_->relaunchOnTerminate = true;
  windowVisible_ = false;
  delegate_->requestQuit();
  ASSERT_TRUE(pumpUntil([&] { return asked_.size() == 1; }));
  QTest::qWait(10);
  EXPECT_EQ(asked_[0].size(), 1u);
  EXPECT_EQ(quits_, 2);  // "Keep Running"
  EXPECT_FALSE(delegate_->relaunchOnTerminate);
  EXPECT_EQ(opened_, 1);  // no window was shown: the main window comes back

  answerQuit_ = true;
  delegate_->requestQuit();
  ASSERT_TRUE(pumpUntil([&] { return quits_ == 3; }));

  // A quit sent by another process ends at once, even with work running.
  delegate_->noteQuitFromOutside();
  EXPECT_EQ(delegate_->shouldTerminate([](bool) { FAIL() << "answered now"; }), AppDelegate::TerminateReply::now);
  EXPECT_EQ(asked_.size(), 2u);
}

// An update's relaunch quits like the menu: with work running it asks, and "Keep Running" drops
// the relaunch so a later quit does not start the staged copy.
TEST_F(AppDelegateTest, KeepRunningDropsTheUpdatersRelaunch) {
  open();
  delegate_->services = services_;
  services_->setRelaunchQuit([this] { delegate_->requestQuit(); });
  runJob();
  services_->requestRelaunch();
  ASSERT_TRUE(pumpUntil([&] { return asked_.size() == 1; }));
  EXPECT_EQ(quits_, 0);
  EXPECT_FALSE(services_->relaunchRequested());

  answerQuit_ = true;
  services_->requestRelaunch();
  ASSERT_TRUE(pumpUntil([&] { return quits_ == 1; }));
  EXPECT_TRUE(services_->relaunchRequested());
}

TEST_F(AppDelegateTest, ClosingTheLastWindowQuitsOnlyWhenNothingRuns) {
  EXPECT_TRUE(delegate_->shouldTerminateAfterLastWindowClosed());  // no container
  open();
  delegate_->services = services_;
  EXPECT_FALSE(delegate_->shouldTerminateAfterLastWindowClosed());
  ASSERT_TRUE(pumpUntil([&] { return quits_ == 1; }));  // nothing runs: it quits

  runJob();
  EXPECT_FALSE(delegate_->shouldTerminateAfterLastWindowClosed());
  QTest::qWait(30);
  EXPECT_EQ(quits_, 1);  // stays running without a window, nothing asked
  EXPECT_TRUE(asked_.empty());

  windowVisible_ = false;
  EXPECT_TRUE(delegate_->shouldHandleReopen(false));
  EXPECT_EQ(opened_, 1);
  windowVisible_ = true;
  delegate_->showMainWindow();  // already on screen: nothing
  EXPECT_EQ(opened_, 1);
}

TEST_F(AppDelegateTest, ATestRunQuitsAtOnce) {
  open();
  delegate_->services = services_;
  runJob();
  ::setenv("XCTestSessionIdentifier", "", 1);
  EXPECT_TRUE(AppDelegate::isRunningUnderXCTest());
  EXPECT_EQ(delegate_->shouldTerminate([](bool) {}), AppDelegate::TerminateReply::now);
  EXPECT_TRUE(delegate_->shouldTerminateAfterLastWindowClosed());
  ::unsetenv("XCTestSessionIdentifier");
  EXPECT_FALSE(AppDelegate::isRunningUnderXCTest());
}

TEST_F(AppDelegateTest, ClosingTheWindowWithoutATrayAsksAndKeepsItOpen) {
  auto& window = open();
  delegate_->services = services_;
  runJob();
  window.close();
  ASSERT_TRUE(pumpUntil([&] { return asked_.size() == 1; }));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(quits_, 0);
}

TEST_F(AppDelegateTest, TheRelaunchWaitsForTheOldProcessToBeGone) {
  EXPECT_EQ(AppDelegate::relaunchScript(4242),
            "i=0; while /bin/kill -0 4242 2>/dev/null && [ $i -lt 300 ]; do /bin/sleep 0.2; i=$((i+1)); done; exec \"$0\"");

  const fs::path marker = home_ / "relaunched";
  const fs::path program = home_ / "tidewell";
  writeFile(program, "#!/bin/sh\necho started > '" + marker.string() + "'\n");
  fs::permissions(program, fs::perms::owner_all);
  const pid_t old = ::fork();
  if (old == 0) {
    ::pause();
    ::_exit(0);
  }
  const pid_t relaunch = AppDelegate::startRelaunch(old, program);
  ASSERT_GT(relaunch, 0);
  QTest::qWait(300);
  EXPECT_FALSE(fs::exists(marker));  // the old process is still there
  ::kill(old, SIGKILL);
  ::waitpid(old, nullptr, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(relaunch, &status, 0), relaunch);
  EXPECT_TRUE(fs::exists(marker));
}

}  // namespace
}  // namespace tw::testing
