// Clicks on the application's notifications: only a plain click on one of its own notifications
// is routed, on the main queue, and a click that finds no handler waits for it.
#include "Tidewell/Container/NotificationRouter.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "Tidewell/Container/MainQueue.hpp"

namespace tw {
namespace {

using Target = NotificationRouter::DeployTarget;

class NotificationRouterTest : public ::testing::Test {
 protected:
  NotificationRouterTest() {
    queue_->startThread();
    router_ = std::make_shared<NotificationRouter>(
        queue_, [this](const std::string& title, const std::string&, const NotificationRouter::UserInfo&) {
          return title == "refused" ? std::nullopt : std::optional<std::uint32_t>(++nextId_);
        });
  }
  ~NotificationRouterTest() override { queue_->stopAndJoin(); }

  std::uint32_t post(NotificationRouter::UserInfo userInfo) {
    router_->post("title", "body", userInfo);
    return nextId_;
  }
  // Clicks route on the main queue; a round trip through it lets them land.
  void click(std::uint32_t id, const std::string& action = "default") {
    router_->handleAction(id, action);
    queue_->sync([] {});
  }
  template <class Step>
  auto onMain(Step step) {
    return queue_->sync(step);
  }

  std::shared_ptr<MainQueue> queue_ = std::make_shared<MainQueue>();
  std::shared_ptr<NotificationRouter> router_;
  std::uint32_t nextId_ = 100;
};

TEST_F(NotificationRouterTest, ClicksWaitForTheirHandlerAndTheLastDeployClickWins) {
  const auto first = post({{"kind", "deploy"}, {"appId", "tide"}, {"platform", "ios"}});
  const auto second = post({{"kind", "deploy"}, {"appId", "reef"}});
  const auto update = post({{"kind", "app-update"}});
  click(first);
  click(second);
  click(update);

  std::vector<Target> opened;
  int updates = 0;
  onMain([&] { router_->setOnOpenDeploy([&](const Target& target) { opened.push_back(target); }); });
  EXPECT_EQ(opened, (std::vector<Target>{{"reef", std::nullopt}}));
  // The update click still waits: only its own handler takes it.
  EXPECT_TRUE(onMain([&] { return router_->pendingUpdate(); }));
  onMain([&] { router_->setOnOpenUpdate([&] { ++updates; }); });
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(onMain([&] { return router_->pendingUpdate(); }));

  click(first);
  EXPECT_EQ(opened.back(), (Target{"tide", std::string("ios")}));
  EXPECT_FALSE(onMain([&] { return router_->pendingDeploy().has_value(); }));
}

TEST_F(NotificationRouterTest, OnlyPlainClicksOnItsOwnRoutableNotificationsAreActedOn) {
  std::vector<Target> opened;
  int updates = 0;
  onMain([&] {
    router_->setOnOpenDeploy([&](const Target& target) { opened.push_back(target); });
    router_->setOnOpenUpdate([&] { ++updates; });
  });
  const auto deploy = post({{"kind", "deploy"}, {"appId", "tide"}});
  const auto noApp = post({{"kind", "deploy"}, {"platform", "android"}});
  const auto crashes = post({{"kind", "sweep-crashes"}});
  const auto noKind = post({});
  router_->post("refused", "body", {{"kind", "app-update"}});

  click(deploy, "dismissed");  // not a plain click
  click(deploy + 1000);        // another application's notification
  click(noApp);
  click(crashes);
  click(noKind);
  click(nextId_ + 1);  // the refused one never got an id
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(updates, 0);

  click(deploy);
  EXPECT_EQ(opened, (std::vector<Target>{{"tide", std::nullopt}}));
}

TEST_F(NotificationRouterTest, OnlyTheNewestNotificationsAreRemembered) {
  const auto oldest = post({{"kind", "app-update"}});
  for (std::size_t i = 0; i < NotificationRouter::rememberedNotifications; ++i) post({{"kind", "sweep-reviews"}});
  int updates = 0;
  onMain([&] { router_->setOnOpenUpdate([&] { ++updates; }); });
  click(oldest);
  EXPECT_EQ(updates, 0);
}

}  // namespace
}  // namespace tw
