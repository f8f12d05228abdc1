// The window feeds the visibility model: hidden or minimised, pollers wait; shown, they go on.
#include <QWidget>

#include <atomic>
#include <thread>

#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Window/Shell/AppVisibilityFeed.hpp"
#include "WindowFixture.hpp"

namespace tw::testing {
namespace {

TEST(AppVisibilityFeedTest, AHiddenOrMinimisedWindowPausesPollersUntilShown) {
  offscreenApplication();
  AppVisibility visibility(false, true);
  QWidget window;
  auto* feed = new AppVisibilityFeed(&window, visibility);
  EXPECT_FALSE(visibility.isVisible()) << "not shown yet";

  window.show();
  EXPECT_TRUE(feed->windowCanBeSeen());
  EXPECT_TRUE(visibility.isVisible());

  window.showMinimized();
  ASSERT_TRUE(pumpUntil([&] { return !visibility.isVisible(); }));

  window.showNormal();
  ASSERT_TRUE(pumpUntil([&] { return visibility.isVisible(); }));

  window.hide();
  EXPECT_FALSE(visibility.isVisible());
  std::atomic<bool> polled{false};
  std::jthread poller([&] {
    visibility.waitUntilVisible();
    polled = true;
  });
  QTest::qWait(50);
  EXPECT_FALSE(polled.load());
  window.show();
  ASSERT_TRUE(pumpUntil([&] { return polled.load(); }));
}

}  // namespace
}  // namespace tw::testing
