#include <QFontMetrics>

#include "ControlsFixture.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/Controls/DisclosureChevron.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/Controls/SelectableText.hpp"
#include "Tidewell/Window/Kit/Controls/StableTitle.hpp"

namespace tw::testing {
namespace {

class SmallControlsTest : public ControlsTest {};

TEST_F(SmallControlsTest, StableTitlesReserveTheLargestTextAndSelectableTextNeverMoves) {
  auto* stable = add(new StableTitle(QStringLiteral("Delete App"), {QStringLiteral("Moving to Trash…")}));
  auto* alone = add(new StableTitle(QStringLiteral("Delete App"), {}));
  auto* longer = add(new StableTitle(QStringLiteral("Moving every file to the Trash…"), {QStringLiteral("Delete App")}));
  const QFontMetrics metrics(stable->font());
  EXPECT_EQ(stable->sizeHint().width(), alone->sizeHint().width() + (metrics.horizontalAdvance(QStringLiteral("Moving to Trash…")) -
                                                                     metrics.horizontalAdvance(QStringLiteral("Delete App"))));
  EXPECT_GT(longer->sizeHint().width(), stable->sizeHint().width());
  const QSize before = stable->sizeHint();
  stable->setCurrent(QStringLiteral("Moving to Trash…"));
  EXPECT_EQ(stable->sizeHint(), before);

  auto* tab = add(new SelectableText(QStringLiteral("Overview"), false, QFont()));
  const QSize unselected = tab->sizeHint();
  tab->setSelected(true);
  EXPECT_EQ(tab->sizeHint(), unselected);
  EXPECT_EQ(tab->accessibleName(), QStringLiteral("Overview"));
  shoot("stable-titles");
}

TEST_F(SmallControlsTest, CloseButtonRunsOnEscapeOnceAndExplainsItself) {
  int closes = 0;
  auto* close = add(new CloseButton([&] { ++closes; }));
  auto* custom = add(new CloseButton([] {}, QStringLiteral("Discard the draft")));
  EXPECT_EQ(close->objectName(), QStringLiteral("sheet-close"));
  EXPECT_EQ(close->toolTip(), QStringLiteral("Close (esc)"));
  EXPECT_EQ(custom->toolTip(), QStringLiteral("Discard the draft"));
  EXPECT_EQ(close->accessibleName(), QStringLiteral("Close"));
  delete custom;  // one Escape owner in the window
  host_->show();
  host_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
  QTest::keyClick(host_.get(), Qt::Key_Escape);
  EXPECT_TRUE(pumpUntil([&] { return closes > 0; }));  // a shortcut clicks with a short press
  QApplication::processEvents();
  EXPECT_EQ(closes, 1);
  shoot("close-button");
}

TEST_F(SmallControlsTest, IconButtonsLightOnlyWhenEnabledAndChevronsTurnUnderReduceMotion) {
  auto* icon = add(new IconButton("xmark", 12));
  showHost();
  EXPECT_EQ(icon->foregroundLevel(), ControlEnvironment::Level::secondary);
  hover(icon, true);
  EXPECT_EQ(icon->foregroundLevel(), ControlEnvironment::Level::primary);
  EXPECT_EQ(icon->stateFill(), ControlEnvironment::hoverFill(icon));
  QTest::mousePress(icon, Qt::LeftButton);
  EXPECT_EQ(icon->stateFill(), ControlEnvironment::pressFill(icon));
  EXPECT_DOUBLE_EQ(icon->pressScale(), 0.94);
  QTest::mouseRelease(icon, Qt::LeftButton);

  icon->setEnabled(false);
  EXPECT_EQ(icon->foregroundLevel(), ControlEnvironment::Level::tertiary);
  EXPECT_EQ(icon->stateFill().alpha(), 0);
  QTest::mousePress(icon, Qt::LeftButton);
  EXPECT_EQ(icon->pressScale(), 1.0);
  shoot("icon-button");

  auto* chevron = add(new DisclosureChevron(false));
  ControlEnvironment::setReduceMotion(host_.get(), true);
  chevron->setExpanded(true);
  EXPECT_EQ(chevron->chevron().lastAnimation(), Motion::quick);
  EXPECT_EQ(chevron->chevron().rotationDegrees(), 90);
}

}  // namespace
}  // namespace tw::testing
