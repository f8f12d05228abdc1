#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ContainerFixture.hpp"
#include "TWExecution/ChildSpawn.hpp"
#include "tests/support/ChildProcess.hpp"

namespace tw::testing {
namespace {

TEST_F(ContainerTest, TerminationStopsTheGatewayCancelsOtherJobsAndReleasesTheLockOnce) {
  writePortfolioConfig();
  AppServices& services = make();
  services.boot();
  ASSERT_EQ(services.phase(), AppServices::Phase::ready());
  ASSERT_TRUE(host_->gateway);

  std::atomic<int> pullCancels{0}, deployCancels{0};
  auto pull = services.jobs->create("pull", {}, [&] {
    ++pullCancels;
    return true;
  });
  auto deploy = services.jobs->create("deploy", {}, [&] {
    ++deployCancels;
    return true;
  });
  services.apiCounter->recordPlay(3);

  EXPECT_TRUE(termination_->postWillTerminate());
  EXPECT_EQ(host_->gateway->stops, 1);
  EXPECT_EQ(host_->appQuits, 1);
  EXPECT_EQ(pullCancels, 1);
  EXPECT_EQ(deployCancels, 0);
  EXPECT_TRUE(services.sweepCancel->isSet());
  EXPECT_FALSE(fs::exists(root_ / "tw.lock"));
  EXPECT_TRUE(fs::exists(root_ / "state" / "quota-state.json"));
  EXPECT_EQ(services.phase(), AppServices::Phase::ready());

  // A second signal posts nothing: the shutdown ran once.
  EXPECT_FALSE(termination_->postWillTerminate());
  EXPECT_EQ(host_->gateway->stops, 1);
}

// A child that ignores SIGTERM (a flutter run, an adb server) never outlives the application:
// the shutdown kills it before it returns.
TEST_F(ContainerTest, TerminationEndsChildrenThatIgnoreSIGTERM) {
  writePortfolioConfig();
  AppServices& services = make();
  services.boot();
  ASSERT_TRUE(services.terminationHookInstalled());
  ChildSpawnRequest request;
  request.argv = {"/bin/sh", "-c", "trap '' TERM; echo ready; while :; do /bin/sleep 1; done"};
  SpawnedChild child = spawnChild(request);
  char ready = 0;
  ASSERT_EQ(::read(child.stdoutRead.get(), &ready, 1), 1);

  termination_->postWillTerminate();
  int status = 0;
  const bool ended = testsupport::eventually([&] { return ::waitpid(child.pid, &status, WNOHANG) == child.pid; });
  if (!ended) ::kill(-child.pid, SIGKILL);
  ASSERT_TRUE(ended) << "the child outlived the shutdown";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(ContainerTest, TerminationWithoutAGatewayStillReleasesTheLock) {
  writePortfolioConfig();
  host_->failStart = true;
  AppServices& services = make();
  services.boot();
  ASSERT_TRUE(fs::exists(root_ / "tw.lock"));
  termination_->postWillTerminate();
  EXPECT_EQ(host_->appQuits, 1);
  EXPECT_FALSE(fs::exists(root_ / "tw.lock"));
}

TEST_F(ContainerTest, ABootThatStopsBeforeTheHookInstallsNone) {
  fs::create_directories(home_ / "data");
  writeFile(root_, "a file where the data root should be");
  AppServices& services = make();
  services.boot();
  EXPECT_EQ(services.phase().kind, AppServices::Phase::Kind::failed);
  EXPECT_TRUE(services.phase().reason.starts_with("Could not create the state directory: "));
  EXPECT_FALSE(services.terminationHookInstalled());
  EXPECT_FALSE(services.errorJournalInstalled());
  EXPECT_EQ(host_->starts, 0);
}

}  // namespace
}  // namespace tw::testing
