// Deploy jobs announce their end through the container's notifier, under the configured switches.
#include <gtest/gtest.h>

#include "TWCore/ConfigStore.hpp"
#include "TWExecution/JobManager.hpp"
#include "Tidewell/Container/DeployNotifications.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

struct Posted {
  std::string title;
  std::string body;
  std::map<std::string, std::string> userInfo;
};

TEST(DeployNotificationsTest, EndedDeployJobsAreAnnouncedUnlessCancelledOrSwitchedOff) {
  testsupport::TempFolder root("tw-deploy-notify");
  auto store = std::make_shared<ConfigStore>(TWPaths(root.root()));
  std::vector<Posted> posted;
  auto notifier = DeployNotifications::make(store, [&](const std::string& title, const std::string& body,
                                                       const std::map<std::string, std::string>& info) {
    posted.push_back({title, body, info});
  });
  JobManager jobs;
  DeployNotifications::observe(jobs, notifier);
  const std::map<std::string, std::string> meta{{"appId", "my_app"}, {"lane", "ios_testflight"}, {"platform", "ios"}};

  jobs.append(jobs.create("deploy", meta).id, JobEvent::done(0));
  jobs.append(jobs.create("deploy", meta).id, JobEvent::done(1));
  jobs.append(jobs.create("deploy", meta).id, JobEvent::error("cancelled by user"));
  jobs.append(jobs.create("pull", meta).id, JobEvent::done(0));
  jobs.append(jobs.create("deploy", {{"appId", "my_app"}}).id, JobEvent::done(0));

  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].title, "Tidewell — deploy succeeded");
  EXPECT_EQ(posted[0].body, "my_app → TestFlight (ios)");
  EXPECT_EQ(posted[0].userInfo.at("status"), "succeeded");
  EXPECT_EQ(posted[0].userInfo.at("lane"), "ios_testflight");
  EXPECT_EQ(posted[1].title, "Tidewell — deploy failed");

  testsupport::writeText(root.root() / "config.json", R"({"notifications": {"enabled": true, "deploy": false}})");
  jobs.append(jobs.create("deploy", meta).id, JobEvent::done(0));
  EXPECT_EQ(posted.size(), 2u) << "deploy notifications are switched off";
}

}  // namespace
}  // namespace tw
