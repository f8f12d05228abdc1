// What the services announce reaches the window on the GUI thread: notices from any thread, the
// refresh-all monitor's changes coalesced, store-state refreshes for the Store tab of their app,
// and clicks on the application's notifications opening the screen they name.
#include <QSignalSpy>
#include <QThread>

#include <thread>

#include "TWDomain/Updates/AppUpdater.hpp"
#include "Tidewell/Container/InProcessNotifications.hpp"
#include "Tidewell/Container/PortfolioRefreshMonitor.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

class ServiceNoticesTest : public WindowTest {};

TEST_F(ServiceNoticesTest, NoticesFromOtherThreadsArriveOnTheGuiThread) {
  open(false);
  QSignalSpy git(notices_.get(), &ServiceNotices::gitStatusChanged);
  QSignalSpy aggregates(notices_.get(), &ServiceNotices::aggregatorSnapshotUpdated);
  QThread* heardOn = nullptr;
  QObject::connect(notices_.get(), &ServiceNotices::gitStatusChanged, [&] { heardOn = QThread::currentThread(); });
  std::thread poster([&] {
    services_->notifications->post(InProcessNotifications::gitStatusChanged, {{"repoRoot", "/work/<b>tide</b>"}});
    services_->notifications->post(InProcessNotifications::aggregatorSnapshotUpdated, {{"type", "crashes"}});
  });
  poster.join();
  ASSERT_TRUE(pumpUntil([&] { return git.size() == 1 && aggregates.size() == 1; }));
  EXPECT_EQ(git.at(0).at(0).toString(), "/work/<b>tide</b>");
  EXPECT_EQ(aggregates.at(0).at(0).toString(), "crashes");
  EXPECT_EQ(heardOn, QApplication::instance()->thread());

  // A notice queued just before the window goes is dropped, not delivered to a dead object.
  services_->notifications->post(InProcessNotifications::gitStatusChanged, {{"repoRoot", "/late"}});
  notices_.reset();
  QTest::qWait(30);
}

TEST_F(ServiceNoticesTest, StoreStateRefreshesReachOnlyTheOpenTabOfTheirApp) {
  open();
  std::vector<std::string> tide;
  std::vector<std::string> reef;
  notices_->addStoreStateReload("tide", [&](const std::string& platform) { tide.push_back(platform); });
  const auto reefToken =
      notices_->addStoreStateReload("reef", [&](const std::string& platform) { reef.push_back(platform); });
  services_->bus->publish(TWEvent::StoreStateUpdated{"tide", "ios"});
  services_->bus->publish(TWEvent::StoreStateUpdated{"tide", "android"});
  services_->bus->publish(TWEvent::StoreStateUpdated{"never-opened", "ios"});
  ASSERT_TRUE(pumpUntil([&] { return tide.size() == 2; }));
  EXPECT_EQ(tide, (std::vector<std::string>{"ios", "android"}));
  EXPECT_TRUE(reef.empty());

  notices_->removeStoreStateReload(reefToken);
  services_->bus->publish(TWEvent::StoreStateUpdated{"reef", "android"});
  services_->bus->publish(TWEvent::StoreStateUpdated{"tide", "ios"});
  ASSERT_TRUE(pumpUntil([&] { return tide.size() == 3; }));
  EXPECT_TRUE(reef.empty());
}

TEST_F(ServiceNoticesTest, ADeployNotificationClickOpensTheAppsDeployTabWithItsPlatform) {
  open();
  services_->notificationRouter->post("Deployed", "tide internal android succeeded",
                                      {{"kind", "deploy"}, {"appId", "tide"}, {"platform", "android"}});
  services_->notificationRouter->post("Update", "A new version", {{"kind", "app-update"}});
  ASSERT_EQ(posted_.size(), 2u);

  services_->notificationRouter->handleAction(1, "default");
  ASSERT_TRUE(pumpUntil([&] { return navigation_->pendingDetail().has_value(); }));
  EXPECT_EQ(navigation_->route(), NavigationModel::Route::app("tide"));
  EXPECT_EQ(navigation_->pendingDetail()->tab, CommandPalette::DetailTabTarget::deploy);
  EXPECT_EQ(navigation_->pendingDetail()->platform, Platform::android);

  services_->notificationRouter->handleAction(2, "default");
  ASSERT_TRUE(pumpUntil([&] { return services_->updater->sheetOpen(); }));
}

}  // namespace
}  // namespace tw::testing
