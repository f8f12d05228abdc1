#include "ContainerFixture.hpp"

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
