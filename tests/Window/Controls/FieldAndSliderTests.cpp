#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ControlsFixture.hpp"
#include "Tidewell/Window/Kit/Controls/DisclosureChevron.hpp"
#include "Tidewell/Window/Kit/Controls/FieldChrome.hpp"
#include "Tidewell/Window/Kit/Controls/HoverPressButton.hpp"
#include "Tidewell/Window/Kit/Controls/TWDisclosureGroup.hpp"
#include "Tidewell/Window/Kit/Controls/TWProgressView.hpp"
#include "Tidewell/Window/Kit/Controls/TWSlider.hpp"
#include "Tidewell/Window/Kit/Controls/TWStepper.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw::testing {
namespace {

class FieldChromeTest : public ControlsTest {};

TEST_F(FieldChromeTest, FieldsTakeTheirSizeFromTheEnvironmentAndGrowWithTheirContent) {
  auto* mini = add(new TWField());
  auto* huge = add(new TWField());
  auto* tall = add(new TWField());
  ControlEnvironment::setControlSize(mini, ControlSize::mini);
  ControlEnvironment::setControlSize(huge, ControlSize::extraLarge);
  QFont big = tall->lineEdit()->font();
  big.setPixelSize(40);
  tall->lineEdit()->setFont(big);
  showHost();
  EXPECT_GE(mini->height(), 18);
  EXPECT_EQ(mini->lineEdit()->geometry().left(), 3);
  EXPECT_EQ(mini->metrics().cornerRadius, 5);
  EXPECT_GE(huge->height(), 40);
  EXPECT_EQ(huge->lineEdit()->geometry().left(), 16);
  EXPECT_GT(tall->height(), 28);
  EXPECT_EQ(tall->lineEdit()->geometry().top(), 3);
  shoot("fields");
}

TEST_F(FieldChromeTest, FocusThickensTheBorderAndLightsTheGlowWhileInvalidEditorsStayRed) {
  auto* field = add(new TWField());
  auto* editor = add(editorChrome(new QPlainTextEdit(), true));
  auto* disabled = add(new TWField());
  disabled->setEnabled(false);
  host_->show();
  host_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));

  field->lineEdit()->clearFocus();
  ASSERT_TRUE(pumpUntil([&] { return !field->focused(); }));
  EXPECT_EQ(field->borderWidth(), 0.75);
  EXPECT_EQ(field->borderColour(), Theme::fieldBorder());
  EXPECT_EQ(field->glowColour().alpha(), 0);
  field->lineEdit()->setFocus();
  ASSERT_TRUE(pumpUntil([&] { return field->focused(); }));
  EXPECT_EQ(field->borderWidth(), 1.5);
  EXPECT_EQ(field->borderColour(), ControlEnvironment::tint(field));
  EXPECT_GT(field->glowColour().alpha(), 0);
  field->lineEdit()->setText(QStringLiteral("not a version"));
  EXPECT_NE(field->borderColour(), QColor(255, 59, 48));  // fields have no invalid state

  editor->editor()->setFocus();
  ASSERT_TRUE(pumpUntil([&] { return editor->focused(); }));
  EXPECT_FALSE(field->focused());
  EXPECT_EQ(editor->borderColour(), QColor(255, 59, 48));
  EXPECT_EQ(editor->borderWidth(), 1.5);
  EXPECT_EQ(editor->glowColour().alpha(), 0);
  shoot("field-focus");
  editor->setInvalid(false);
  EXPECT_EQ(editor->borderColour(), ControlEnvironment::tint(editor));

  EXPECT_EQ(disabled->fillColour(), Theme::controlFill());
  EXPECT_EQ(disabled->borderWidth(), 0.75);
}

class SliderTest : public ControlsTest {};

TEST_F(SliderTest, ArrowKeysMoveByTheStepOrATwentiethAndAreConsumedAtTheBounds) {
  CountingCell<double> opacity(0.5);
  CountingCell<double> rollout(100.0);
  auto* free = add(new TWSlider(opacity.binding(), 0, 1));
  auto* stepped = add(new TWSlider(rollout.binding(), 5, 100, 5.0));
  showHost();

  free->setFocus();
  QTest::keyClick(free, Qt::Key_Left);
  EXPECT_DOUBLE_EQ(*opacity.value, 0.45);
  QTest::keyClick(stepped, Qt::Key_Left);
  EXPECT_EQ(*rollout.value, 95);

  *rollout.value = 100;
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(stepped, &right);
  EXPECT_TRUE(right.isAccepted());
  EXPECT_EQ(*rollout.value, 100);
  EXPECT_EQ(*rollout.writes, 1);  // nothing written at the bound
}

TEST_F(SliderTest, AClickJumpsToItsPositionAndADisabledSliderOnlyGrowsItsThumb) {
  CountingCell<double> rollout(5.0);
  auto* slider = add(new TWSlider(rollout.binding(), 5, 100, 5.0));
  slider->setAccessibleName(QStringLiteral("Staged rollout"));
  showHost();
  const double travel = slider->width() - TWSlider::thumbDiameter;
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(static_cast<int>(9 + travel / 2), 11));
  EXPECT_NEAR(*rollout.value, 52.5, 2.5);
  EXPECT_EQ(std::fmod(*rollout.value, 5.0), 0.0);
  EXPECT_FALSE(slider->dragging());
  shoot("slider");

  slider->setEnabled(false);
  EXPECT_EQ(slider->focusPolicy(), Qt::NoFocus);
  const double before = *rollout.value;
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(2, 11));
  EXPECT_EQ(*rollout.value, before);
  hover(slider, true);
  EXPECT_DOUBLE_EQ(slider->thumbScale(), 1.04);

  *rollout.value = 400;  // a bound value outside the range draws at the nearer end
  EXPECT_EQ(slider->thumbRect().left(), travel);
}

TEST_F(SliderTest, AssistiveTechnologyReadsTheValueInTheUsersLocaleAndAdjustsByTheDelta) {
  CountingCell<double> rollout(52.5);
  auto* slider = add(new TWSlider(rollout.binding(), 5, 100, 5.0));
  showHost();
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(slider);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("52,5"));
  QLocale::setDefault(previous);
  ASSERT_NE(element->actionInterface(), nullptr);
  element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(*rollout.value, 60);  // 57.5 snaps half away from zero
  element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(*rollout.value, 55);
  element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(*rollout.value, 55);
}

class StepperProgressDisclosureTest : public ControlsTest {};

TEST_F(StepperProgressDisclosureTest, TheStepperStopsAtItsBoundsAndLandsExactlyOnThem) {
  CountingCell<int> launches(3);
  auto* stepper = add(new TWStepper(launches.binding(), 1, 50, 5, new QLabel(QStringLiteral("Launches before showing"))));
  showHost();
  QTest::mouseClick(stepper->minusButton(), Qt::LeftButton);
  EXPECT_EQ(*launches.value, 1);
  EXPECT_FALSE(stepper->minusButton()->isEnabled());
  EXPECT_TRUE(stepper->plusButton()->isEnabled());
  EXPECT_EQ(stepper->minusButton()->accessibleName(), QStringLiteral("Decrease"));
  EXPECT_EQ(stepper->minusButton()->size(), QSize(26, 22));
  EXPECT_LE(stepper->minusButton()->parentWidget()->height(), 24);
  *launches.value = 48;
  stepper->refresh();
  QTest::mouseClick(stepper->plusButton(), Qt::LeftButton);
  EXPECT_EQ(*launches.value, 50);
  EXPECT_FALSE(stepper->plusButton()->isEnabled());
  shoot("stepper");

  stepper->setEnabled(false);
  stepper->setEnabled(true);
  EXPECT_FALSE(stepper->plusButton()->isEnabled());
}

TEST_F(StepperProgressDisclosureTest, ProgressShowsABarOnceTheAmountIsKnownAndNeverLessThanItsHeight) {
  auto* progress = add(new TWProgressView(6));
  progress->setLabel(QStringLiteral("Uploading"));
  EXPECT_TRUE(progress->showsSpinner());
  progress->setFraction(0.0);
  showHost();
  EXPECT_TRUE(progress->showsBar());
  EXPECT_EQ(progress->shownFillWidth(), 0);
  progress->setFraction(0.001);
  EXPECT_EQ(progress->shownFillWidth(), 6);
  ControlEnvironment::setReduceMotion(host_.get(), true);
  progress->setFraction(0.4);
  EXPECT_EQ(progress->lastFractionAnimation(), Motion::quick);
  shoot("progress");
}

TEST_F(StepperProgressDisclosureTest, TheWholeDisclosureHeaderTogglesAndTheSystemSettingShortensTheMotion) {
  auto* group = add(new TWDisclosureGroup(QStringLiteral("Advanced"), new QLabel(QStringLiteral("Hidden details"))));
  showHost();
  EXPECT_FALSE(group->content()->isVisible());
  EXPECT_EQ(group->chevronButton()->accessibleName(), QStringLiteral("Expand"));
  QTest::mouseClick(group->label(), Qt::LeftButton);
  EXPECT_TRUE(group->expanded());
  EXPECT_TRUE(group->content()->isVisible());
  EXPECT_EQ(group->lastToggleAnimation(), Motion::snappy);
  EXPECT_EQ(group->chevron().rotationDegrees(), 90);
  EXPECT_EQ(group->chevronButton()->accessibleName(), QStringLiteral("Collapse"));
  EXPECT_EQ(group->content()->mapTo(group, QPoint(0, 0)).x(), 20);
  shoot("disclosure");

  ControlEnvironment::setSystemReduceMotion(true);
  QTest::mouseClick(group->chevronButton(), Qt::LeftButton);
  EXPECT_FALSE(group->expanded());
  EXPECT_EQ(group->lastToggleAnimation(), Motion::quick);
  EXPECT_EQ(group->chevron().lastAnimation(), Motion::quick);  // the chevron still turns

  AnimatedValue::setAnimationsEnabled(true);
  group->toggle();
  group->toggle();  // closing while it still fades in: the content fades out, then leaves
  EXPECT_FALSE(group->expanded());
  EXPECT_TRUE(group->content()->isVisible());
  EXPECT_TRUE(pumpUntil([&] { return !group->content()->isVisible(); }));

  group->toggle();  // Reduce Motion: a fade alone
  EXPECT_FALSE(group->lastRevealSlid());
  group->setExpanded(false);
  ControlEnvironment::setSystemReduceMotion(false);
  group->toggle();  // the content drops into place from above
  EXPECT_TRUE(group->lastRevealSlid());
  const int resting = group->content()->parentWidget()->layout()->contentsRect().top();
  EXPECT_LE(group->content()->y(), resting);
  EXPECT_TRUE(pumpUntil([&] { return group->content()->y() == resting; }));
}

}  // namespace
}  // namespace tw::testing
