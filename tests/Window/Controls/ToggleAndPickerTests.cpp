#include <QAction>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>

#include "ControlsFixture.hpp"
#include "Tidewell/Window/Kit/Controls/MenuPicker.hpp"
#include "Tidewell/Window/Kit/Controls/RadioPicker.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/Controls/ToggleStyles.hpp"

namespace tw::testing {
namespace {

class TogglesTest : public ControlsTest {};

TEST_F(TogglesTest, ATapFlipsAnEnabledToggleAndADisabledOneIgnoresTapsAndHover) {
  auto* checkbox = add(new TWCheckbox(QStringLiteral("Upload symbols")));
  auto* frozen = add(new TWCheckbox(QStringLiteral("Frozen")));
  auto* toggle = add(new TWSwitch(QStringLiteral("Auto deploy"), false));
  frozen->setEnabled(false);
  showHost();

  QTest::mouseClick(checkbox, Qt::LeftButton, {}, checkbox->labelRect().center().toPoint());
  EXPECT_TRUE(checkbox->isChecked());
  QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(2, toggle->height() / 2));  // on the label
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_EQ(toggle->knobRect().left(), toggle->trackRect().right() - 2 - toggle->knobRect().width());

  QTest::mouseClick(frozen, Qt::LeftButton, {}, frozen->boxRect().center().toPoint());
  EXPECT_FALSE(frozen->isChecked());
  hover(frozen, true);
  EXPECT_EQ(frozen->offBorderOpacity(), 0.24);
  hover(checkbox, true);
  checkbox->setChecked(false);
  EXPECT_EQ(checkbox->offBorderOpacity(), 0.40);
  shoot("toggles");
}

TEST_F(TogglesTest, TheBoxSitsOnTheFirstLineOfAMultiLineLabel) {
  auto* checkbox = add(new TWCheckbox(QStringLiteral("Keep the build\nafter upload")));
  const double side = checkboxSide(ControlSize::regular);
  const double firstBaseline = checkbox->labelRect().top() + QFontMetricsF(checkbox->font()).ascent();
  EXPECT_DOUBLE_EQ(checkbox->boxRect().bottom() - 0.2 * side, firstBaseline);
  EXPECT_GT(checkbox->labelRect().height(), 1.5 * QFontMetricsF(checkbox->font()).height());  // two lines
}

TEST_F(TogglesTest, HiddenLabelsLeaveOnlyTheBoxOrTrackAndExtraLargeMatchesLarge) {
  auto* checkbox = add(new TWCheckbox(QStringLiteral("Hidden")));
  auto* toggle = add(new TWSwitch(QStringLiteral("Hidden"), true));
  ControlEnvironment::setLabelsHidden(host_.get(), true);
  ControlEnvironment::setControlSize(host_.get(), ControlSize::extraLarge);
  EXPECT_EQ(checkbox->sizeHint(), QSize(18, 18));
  EXPECT_EQ(toggle->sizeHint(), QSize(38, 22));
  ControlEnvironment::setControlSize(host_.get(), ControlSize::large);
  EXPECT_EQ(checkbox->sizeHint(), QSize(18, 18));
}

TEST_F(TogglesTest, AFillingSwitchPutsItsTrackAtTheTrailingEdgeAndKeepsItsSpacer) {
  auto* wide = add(new TWSwitch(QStringLiteral("Notify on failure"), true));
  auto* packed = add(new TWSwitch(QStringLiteral("Notify on failure"), false));
  showHost();
  EXPECT_EQ(wide->labelRect().left(), 0);
  EXPECT_EQ(wide->trackRect().right(), wide->width());
  EXPECT_EQ(packed->trackRect().left(), packed->labelRect().right() + 8);

  wide->resize(60, wide->height());  // too narrow for both: the label gives way, the spacer does not
  EXPECT_GE(wide->trackRect().left() - wide->labelRect().right(), 8 + 12 + 8);
  shoot("switches");
}

TEST_F(TogglesTest, ReduceMotionMakesTheKnobAndCheckJump) {
  auto* checkbox = add(new TWCheckbox(QStringLiteral("Check")));
  auto* toggle = add(new TWSwitch(QStringLiteral("Switch"), false));
  checkbox->setChecked(true);
  EXPECT_EQ(checkbox->lastToggleAnimation(), (Animation{Animation::Curve::spring, 0.22, 0.7}));
  ControlEnvironment::setReduceMotion(host_.get(), true);
  checkbox->setChecked(false);
  toggle->setChecked(true);
  EXPECT_EQ(checkbox->lastToggleAnimation(), std::nullopt);
  EXPECT_EQ(toggle->lastToggleAnimation(), std::nullopt);
}

class PickersTest : public ControlsTest {
 protected:
  static std::vector<PickerOption> channels() {
    return {{QStringLiteral("Internal"), QStringLiteral("internal")},
            {QStringLiteral("Beta"), QStringLiteral("beta")},
            {QStringLiteral("Untagged"), QVariant()},
            {QStringLiteral("Production"), QStringLiteral("production")}};
  }
};

TEST_F(PickersTest, SegmentsWriteOnlyANewTagAndTheThumbFollowsTheSelection) {
  CountingCell<QVariant> track(QStringLiteral("beta"));
  auto* picker = add(new SegmentedPicker(QStringLiteral("Track"), track.binding(), channels()));
  showHost();
  const auto& segments = picker->track()->segments();
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(picker->track()->selectedIndex(), 1u);
  EXPECT_TRUE(segments[1]->isChecked());

  QTest::mouseClick(segments[1], Qt::LeftButton);  // already selected
  QTest::mouseClick(segments[2], Qt::LeftButton);  // no tag: cannot be pressed
  EXPECT_EQ(*track.writes, 0);
  EXPECT_FALSE(segments[2]->isEnabled());
  EXPECT_TRUE(segments[1]->isChecked());

  QTest::mouseClick(segments[3], Qt::LeftButton);
  EXPECT_EQ(*track.value, QStringLiteral("production"));
  EXPECT_EQ(*track.writes, 1);
  EXPECT_EQ(picker->track()->lastThumbAnimation(), Motion::quick);
  EXPECT_EQ(picker->track()->thumbRect()->left(), segments[3]->geometry().left());

  // All segments are as wide as the widest.
  for (const SegmentButton* segment : segments) EXPECT_EQ(segment->width(), segments[0]->width());
  shoot("segmented");

  *track.value = QStringLiteral("nothing");
  picker->refresh();
  EXPECT_FALSE(picker->track()->thumbRect());

  auto* empty = add(new SegmentedPicker(QStringLiteral("Nothing"), track.binding(), {}));
  EXPECT_EQ(empty->track()->sizeHint(), QSize(4, 4));  // only the inset remains
}

TEST_F(PickersTest, SegmentedThumbJumpsUnderReduceMotionAndTitleHidesWithLabels) {
  CountingCell<QVariant> track(QStringLiteral("internal"));
  auto* picker = add(new SegmentedPicker(QStringLiteral("Track"), track.binding(), channels()));
  ControlEnvironment::setReduceMotion(host_.get(), true);
  ControlEnvironment::setLabelsHidden(host_.get(), true);
  showHost();
  EXPECT_FALSE(picker->titleLabel()->isVisible());
  EXPECT_EQ(picker->track()->accessibleName(), QStringLiteral("Track"));
  *track.value = QStringLiteral("production");
  picker->refresh();
  EXPECT_EQ(picker->track()->lastThumbAnimation(), std::nullopt);
}

TEST_F(PickersTest, MenuPickerShowsTheFirstMatchOrItsTitleAndWritesTheChosenTag) {
  CountingCell<QVariant> track(QStringLiteral("missing"));
  auto options = channels();
  options.push_back({QStringLiteral("Beta again"), QStringLiteral("beta")});
  auto* picker = add(new MenuPicker(QStringLiteral("Track"), track.binding(), options));
  showHost();
  EXPECT_TRUE(picker->button()->showsPlaceholder());
  EXPECT_EQ(picker->button()->shownText(), QStringLiteral("Track"));

  const QList<QAction*> items = picker->menu()->actions();
  ASSERT_EQ(items.size(), 5);
  EXPECT_FALSE(items[2]->isEnabled());
  items[4]->trigger();
  EXPECT_EQ(*track.value, QStringLiteral("beta"));
  EXPECT_EQ(picker->button()->shownText(), QStringLiteral("Beta"));  // the first option with that tag
  EXPECT_TRUE(items[1]->isChecked());
  EXPECT_EQ(picker->button()->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  shoot("menu-picker");
}

TEST_F(PickersTest, RadioOptionsWriteEvenWhenSelectedAndUntaggedOnesStayDisabled) {
  CountingCell<QVariant> track(QStringLiteral("beta"));
  auto options = channels();
  options.push_back({QStringLiteral("Beta again"), QStringLiteral("beta")});
  auto* picker = add(new RadioPicker(QStringLiteral("Track"), track.binding(), 8, options));
  showHost();
  const auto& radios = picker->radioOptions();
  EXPECT_TRUE(radios[1]->selected());
  EXPECT_TRUE(radios[4]->selected());  // the same tag twice: both read as chosen
  EXPECT_FALSE(radios[2]->isEnabled());

  QTest::mouseClick(radios[1], Qt::LeftButton, {}, QPoint(19, radios[1]->height() / 2));  // in the gap
  EXPECT_EQ(*track.writes, 1);
  EXPECT_TRUE(radios[1]->selected());
  QTest::mouseClick(radios[2], Qt::LeftButton);
  EXPECT_EQ(*track.writes, 1);
  QTest::mouseClick(radios[0], Qt::LeftButton);
  EXPECT_EQ(*track.value, QStringLiteral("internal"));
  EXPECT_TRUE(radios[0]->selected());
  EXPECT_FALSE(radios[1]->selected());
  shoot("radio-picker");

  picker->setEnabled(false);
  hover(radios[3], true);
  EXPECT_EQ(radios[3]->ringOpacity(), 0.24);
  ControlEnvironment::setReduceMotion(host_.get(), true);
  *track.value = QStringLiteral("production");
  picker->refresh();
  EXPECT_EQ(radios[3]->lastSelectionAnimation(), std::nullopt);

  ControlEnvironment::setLabelsHidden(host_.get(), true);
  picker->hide();
  picker->show();
  EXPECT_FALSE(picker->titleLabel()->isVisible());
  EXPECT_EQ(picker->accessibleName(), QStringLiteral("Track"));
}

}  // namespace
}  // namespace tw::testing
