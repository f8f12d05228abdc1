// The container's deploy notifier announces ended deploys under the configured switches.
#include <gtest/gtest.h>

#include "TWCore/ConfigStore.hpp"
#include "Tidewell/Container/DeployNotifications.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

struct Posted {
  std::string title;
  std::string body;
  std::map<std::string, std::string> userInfo;
};

TEST(DeployNotificationsTest, EndedDeploysAreAnnouncedUnlessCancelledOrSwitchedOff) {
  testsupport::TempFolder root("tw-deploy-notify");
  auto store = std::make_shared<ConfigStore>(TWPaths(root.root()));
  std::vector<Posted> posted;
  auto notifier = DeployNotifications::make(store, [&](const std::string& title, const std::string& body,
                                                       const std::map<std::string, std::string>& info) {
    posted.push_back({title, body, info});
  });
  for (const char* status : {"succeeded", "failed", "cancelled"})
    notifier->notifyDeploy("my_app", "ios_testflight", "ios", status);

  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].title, "Tidewell — deploy succeeded");
  EXPECT_EQ(posted[0].body, "my_app → TestFlight (ios)");
  EXPECT_EQ(posted[0].userInfo.at("status"), "succeeded");
  EXPECT_EQ(posted[0].userInfo.at("lane"), "ios_testflight");
  EXPECT_EQ(posted[1].title, "Tidewell — deploy failed");

  testsupport::writeText(root.root() / "config.json", R"({"notifications": {"enabled": true, "deploy": false}})");
  notifier->notifyDeploy("my_app", "ios_testflight", "ios", "succeeded");
  EXPECT_EQ(posted.size(), 2u) << "deploy notifications are switched off";
}

}  // namespace
}  // namespace tw
