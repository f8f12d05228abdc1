#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

#include "ControlsFixture.hpp"
#include "Tidewell/Window/Kit/Controls/ChartHover.hpp"
#include "Tidewell/Window/Kit/Controls/CommandBarSeparator.hpp"
#include "Tidewell/Window/Kit/Controls/CommandButton.hpp"
#include "Tidewell/Window/Kit/Controls/CommandSplitButton.hpp"
#include "Tidewell/Window/Kit/Controls/PageHeaderLayout.hpp"

namespace tw::testing {
namespace {

class CommandBarTest : public ControlsTest {
 protected:
  static CommandLabel label(const char* title, bool showsTitle, std::optional<std::string> accessory = std::nullopt) {
    return {QString::fromLatin1(title), "arrow.clockwise", QColor(0, 122, 255), std::move(accessory), showsTitle, false};
  }
};

TEST_F(CommandBarTest, CommandsSizeFromTheirLabelAndOnlyAnEnabledProminentOneDrawsWhite) {
  auto* refresh = add(new CommandButton(label("Refresh", false), false));
  auto* deploy = add(new CommandButton(label("Deploy", true), true));
  showHost();
  EXPECT_EQ(refresh->size(), QSize(32, 32));
  EXPECT_EQ(refresh->accessibleName(), QStringLiteral("Refresh"));
  EXPECT_EQ(deploy->accessibleName(), QStringLiteral("Deploy"));
  EXPECT_TRUE(deploy->labelProminent());
  deploy->setEnabled(false);
  EXPECT_FALSE(deploy->labelProminent());
  deploy->setEnabled(true);

  QTest::mousePress(deploy, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(deploy->lastPressAnimation(), Motion::hover);
  EXPECT_LT(deploy->pressScale(), 1.0);
  hover(deploy, true);
  EXPECT_FALSE(deploy->lit());  // pressed commands do not light
  QTest::mouseRelease(deploy, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(deploy->lastPressAnimation(), Motion::snappy);
  EXPECT_EQ(deploy->pressScale(), 1.0);
  EXPECT_TRUE(deploy->lit());

  deploy->setBusy(true);
  EXPECT_EQ(deploy->busyEffect(), BusyEffect::rotate);
  ControlEnvironment::setReduceMotion(host_.get(), true);
  deploy->setBusy(true);
  EXPECT_EQ(deploy->busyEffect(), BusyEffect::pulse);
  deploy->setBusy(false);
  EXPECT_EQ(deploy->busyEffect(), BusyEffect::none);
}

TEST_F(CommandBarTest, SplitHalvesRunTheirOwnActionsAndHighlightIndependently) {
  int primaryRuns = 0;
  auto* menu = new QMenu();
  menu->addAction(QStringLiteral("Build only"));
  auto* split = add(new CommandSplitButton(label("Build", true, "chevron.down"), [&] { ++primaryRuns; },
                                           QStringLiteral("More build options"), menu));
  showHost();
  QTest::mouseClick(split->primaryHalf(), Qt::LeftButton);
  EXPECT_EQ(primaryRuns, 1);
  EXPECT_EQ(split->menuHalf()->accessibleName(), QStringLiteral("More build options"));
  EXPECT_EQ(split->menuHalf()->size(), QSize(24, 32));

  hover(split->menuHalf(), true);
  EXPECT_TRUE(split->menuHalf()->lit());
  EXPECT_FALSE(split->primaryHalf()->lit());
  QTest::mousePress(split->primaryHalf(), Qt::LeftButton);
  EXPECT_EQ(split->primaryHalf()->pressScale(), 1.0);  // halves never shrink
  QTest::mouseRelease(split->primaryHalf(), Qt::LeftButton);
  shoot("split-command");
}

TEST_F(CommandBarTest, PageHeaderStacksTheBarWhenTheTitleWouldLoseItsCap) {
  auto owner = std::make_unique<QWidget>();  // sized by the test, not by a host layout
  QWidget* header = owner.get();
  auto* layout = new PageHeaderLayout(header, {200, 24, 12});
  auto* title = new QLabel(QStringLiteral("Weather Now: a rather long page title"), header);
  auto* bar = new QWidget(header);
  auto* commands = new QHBoxLayout(bar);
  commands->setContentsMargins(0, 0, 0, 0);
  commands->addWidget(new CommandButton(label("Refresh", false), false));
  commands->addWidget(new CommandBarSeparator());
  commands->addWidget(new CommandButton(label("Deploy", true), true));
  layout->addWidget(title);
  layout->addWidget(bar);
  header->show();

  const int barWidth = bar->sizeHint().width();
  const int rowWidth = std::min(200, title->sizeHint().width()) + 24 + barWidth;
  header->resize(rowWidth, layout->heightForWidth(rowWidth));
  QApplication::processEvents();
  EXPECT_EQ(bar->geometry().right() + 1, rowWidth);
  EXPECT_EQ(title->geometry().left(), 0);
  EXPECT_EQ(title->width(), rowWidth - 24 - barWidth);
  saveScreenshot(header, "controls-page-header-row");

  header->resize(rowWidth - 1, layout->heightForWidth(rowWidth - 1));
  QApplication::processEvents();
  EXPECT_EQ(bar->geometry().left(), 0);
  EXPECT_EQ(bar->geometry().top(), title->geometry().bottom() + 1 + 12);
  saveScreenshot(header, "controls-page-header-stacked");
}

TEST_F(CommandBarTest, TheHoverBubbleShowsItsTitleAndLines) {
  auto* bubble = add(new ChartHoverBubble(QStringLiteral("2026-12-01"), {QStringLiteral("Installs 120"), QStringLiteral("Crashes 3")}));
  auto* bare = add(new ChartHoverBubble(QStringLiteral("2026-12-02"), {}));
  EXPECT_GT(bubble->sizeHint().height(), bare->sizeHint().height());
  EXPECT_GE(bare->sizeHint().width(), 14);
  shoot("chart-bubble");
}

}  // namespace
}  // namespace tw::testing
