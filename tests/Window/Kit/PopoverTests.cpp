// The popover opens beside its anchor, flips above when there is no room below, stays on screen,
// and closes on Escape.
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/Popover.hpp"

namespace tw::testing {
namespace {

TEST(PopoverTest, PlacedBelowItsAnchorOrAboveItAndAlwaysOnScreen) {
  const QRect screen(0, 0, 1000, 800);
  const QSize size(200, 100);
  EXPECT_EQ(Popover::placement(QRect(400, 100, 100, 30), size, screen), QPoint(350, 136));
  EXPECT_EQ(Popover::placement(QRect(400, 740, 100, 30), size, screen), QPoint(350, 634)) << "flips above";
  EXPECT_EQ(Popover::placement(QRect(0, 100, 40, 30), size, screen).x(), 0) << "kept on the left edge";
  EXPECT_EQ(Popover::placement(QRect(960, 100, 40, 30), size, screen).x(), 800) << "kept on the right edge";
}

TEST(PopoverTest, OpensWithItsContentAndClosesOnEscape) {
  offscreenApplication();
  QWidget window;
  auto* anchor = new QPushButton(QStringLiteral("Ask"), &window);
  window.resize(400, 300);
  window.show();
  QPointer<Popover> popover = new Popover(new QLabel(QStringLiteral("Paste this into your agent")), anchor);
  popover->open();
  ASSERT_TRUE(popover->isVisible());
  saveScreenshot(popover, "kit-popover");
  QTest::keyClick(popover, Qt::Key_Escape);
  ASSERT_TRUE(pumpUntil([&] { return popover.isNull() || !popover->isVisible(); }));
}

}  // namespace
}  // namespace tw::testing
