// The Run tab widget over a fake flutter: header controls, device menu, live actions, console,
// slow frames, token panel and last error, driven by objectName. Screenshots for review.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/Console/JobConsoleView.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailTab.hpp"
#include "Tidewell/Window/Screens/AppDetail/DetailTabViews.hpp"
#include "Tidewell/Window/Screens/Run/RunTab.hpp"
#include "Tidewell/Window/Screens/Run/RunTabModels.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"
#include "tests/Window/Screens/Run/RunTabFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using testing::saveScreenshot;
using namespace std::chrono_literals;

class RunTabViewTest : public testing::RunTabTest {
 protected:
  void TearDown() override {
    tab_.reset();
    // The window's Run tab models go before the container they follow.
    delete bridge_->findChild<RunTabModels*>();
    RunTabTest::TearDown();
  }

  WindowContext context() const {
    return WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(), notices_.get()};
  }

  RunTab& showTab() {
    tab_.reset(static_cast<RunTab*>(makeDetailTabView(DetailTab::run, context(), app(), nullptr)));
    tab_->resize(1100, 720);
    tab_->show();
    EXPECT_TRUE(pumpUntil([&] { return tab_->model().restored() && !tab_->model().devicesLoading(); }));
    settle();
    return *tab_;
  }

  // Draws what the model announced and shows the widgets that drawing added (shown on a later turn).
  void settle() const {
    tab_->renderIfScheduled();
    QCoreApplication::sendPostedEvents();
  }

  template <class T = QWidget>
  T* child(const char* name) const {
    return tab_->findChild<T*>(QString::fromLatin1(name));
  }
  bool shown(const char* name) const {
    auto* widget = child(name);
    return widget && widget->isVisible();
  }
  QString text(const char* name) const { return child<QPushButton>(name)->text(); }

  std::unique_ptr<RunTab> tab_;
};

TEST_F(RunTabViewTest, WithoutDevicesRunIsOffAndTheConsoleSaysWhatToDo) {
  devicesJSON("[]");
  auto& tab = showTab();
  EXPECT_FALSE(child<QPushButton>("run-start")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("run-profile")->isEnabled());
  EXPECT_FALSE(shown("run-stop"));
  EXPECT_EQ(child<StatusBadge>("run-status")->text(), "Idle");
  EXPECT_EQ(child<QToolButton>("run-device-menu")->text(), "no devices");
  EXPECT_TRUE(child<QPushButton>("run-start")->toolTip().contains("No devices"));
  EXPECT_FALSE(shown("run-slow-frames")) << "debug picked, no frames";
  EXPECT_FALSE(shown("run-refresh-rate"));
  EXPECT_FALSE(shown("run-last-error"));
  EXPECT_EQ(child<QLabel>("run-mode-note")->text(), "(start a run to enable)");
  EXPECT_FALSE(child<QPushButton>("run-hot-reload")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("run-appcheck-scan")->isEnabled());
  saveScreenshot(&tab, "run-no-devices");
}

TEST_F(RunTabViewTest, ADebugRunSwapsInStopTakesHotReloadAndEndsWithItsNotice) {
  devicesJSON("[" + deviceJSON("linux", "linux-x64") + "," + deviceJSON("emulator-5554", "android-arm64", true) + "]");
  auto& tab = showTab();
  EXPECT_EQ(child<QToolButton>("run-device-menu")->text(), "emulator-5554  (android · emulator)");
  QAction* linux = child<QToolButton>("run-device-menu")->menu()->findChild<QAction*>("run-device-linux");
  ASSERT_NE(linux, nullptr);
  linux->trigger();
  settle();
  EXPECT_EQ(tab.model().selectedDeviceID(), "linux");
  EXPECT_EQ(text("run-start"), "Run (debug)");
  EXPECT_EQ(child<QPushButton>("run-start")->toolTip(), "flutter run --debug");

  child<QPushButton>("run-start")->click();
  ASSERT_TRUE(pumpUntil([&] { return shown("run-stop"); }));
  ASSERT_TRUE(pumpUntil([&] { return hasLine(tab.model(), "Dart VM Service"); }));
  settle();
  EXPECT_FALSE(shown("run-start"));
  EXPECT_EQ(child<StatusBadge>("run-status")->text(), "Running");
  EXPECT_FALSE(child<QToolButton>("run-device-menu")->isEnabled());
  EXPECT_FALSE(child<QWidget>("run-mode")->isEnabled());
  EXPECT_FALSE(shown("run-mode-note"));
  EXPECT_TRUE(child<QPushButton>("run-hot-reload")->isEnabled());
  EXPECT_TRUE(child<QLabel>("run-console-job")->text().startsWith("job "));
  ASSERT_TRUE(pumpUntil([&] { return !tab.model().lines().empty() && text("run-copy-console").startsWith("Copy logs ("); }));
  saveScreenshot(&tab, "run-running");

  tab.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
  child<QPushButton>("run-start")->parentWidget()->setFocus();
  QTest::keyClick(&tab, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(pumpUntil([&] { return hasLine(tab.model(), "Reloaded 1 of 1 libraries"); }));

  child<QPushButton>("run-copy-console")->click();
  EXPECT_EQ(text("run-copy-console"), "Copied");
  EXPECT_TRUE(QApplication::clipboard()->text().contains("Reloaded 1 of 1 libraries"));
  ASSERT_TRUE(pumpUntil([&] { return text("run-copy-console") != "Copied"; }));

  QTest::keyClick(&tab, Qt::Key_Period, Qt::ControlModifier);
  ASSERT_TRUE(pumpUntil([&] { return tab.model().streamDone(); }));
  ASSERT_TRUE(pumpUntil([&] { return shown("run-outcome"); }));
  EXPECT_TRUE(shown("run-start"));
  EXPECT_EQ(child<StatusBadge>("run-status")->text(), "Done · exit 0");
  saveScreenshot(&tab, "run-finished");
}

TEST_F(RunTabViewTest, ACrashShowsTheLastErrorUntilDismissed) {
  devicesJSON("[" + deviceJSON("linux", "linux-x64") + "]");
  testsupport::writeText(sdk_ / "crash", "1");
  auto& tab = showTab();
  child<QPushButton>("run-start")->click();
  ASSERT_TRUE(pumpUntil([&] { return shown("run-last-error"); }));
  settle();
  EXPECT_EQ(child<StatusBadge>("run-status")->text(), "Exited 1");
  EXPECT_TRUE(tab.findChild<QPlainTextEdit*>("run-last-error-tail")->toPlainText().contains("BUILD FAILED"));
  saveScreenshot(&tab, "run-last-error");
  child<QPushButton>("run-dismiss-error")->click();
  ASSERT_TRUE(pumpUntil([&] { return !shown("run-last-error"); }));
}

TEST_F(RunTabViewTest, ProfileShowsTheRateAndTheSlowFramesPanelWhoseRowsSelectAWindow) {
  devicesJSON("[" + deviceJSON("linux", "linux-x64") + "]");
  auto& tab = showTab();
  tab.model().setPickedMode(RunMode::profile);
  settle();
  EXPECT_TRUE(shown("run-refresh-rate"));
  EXPECT_TRUE(shown("run-slow-frames"));
  EXPECT_TRUE(shown("run-slow-frames-empty"));
  EXPECT_EQ(child<QPushButton>("run-profile")->toolTip(), "flutter run --profile · performance overlay + DevTools profiling");
  EXPECT_EQ(child<QWidget>("run-refresh-rate")->toolTip(), "flag frames over 16.7ms");
  EXPECT_FALSE(child<QPushButton>("run-copy-slow-frames")->isEnabled());

  const std::string job = runningJob();
  tab.model().attach(job, RunMode::profile);
  const Instant t = std::chrono::system_clock::now();
  for (int i = 0; i < 3; ++i) {
    services_->jobs->append(job, JobEvent::frame(SlowFrame{i + 1, 22.0 + i, 3, 25, 16.7, SlowFrame::Phase::ui,
                                                           t + std::chrono::seconds(i)}));
  }
  services_->jobs->append(job, JobEvent::log(JobEvent::Stream::stdOut, "<b>build()</b> of HomePage", t + 1s + 20ms));
  ASSERT_TRUE(pumpUntil([&] { return tab.model().slowFrames().size() == 3 && hasLine(tab.model(), "HomePage"); }));
  settle();
  auto* list = child<QListView>("run-slow-frames-list");
  ASSERT_TRUE(list->isVisible());
  EXPECT_EQ(list->model()->rowCount(), 3);
  EXPECT_EQ(list->model()->index(1, 0).data(Qt::UserRole + 3).toInt(), 1) << "one app log near frame 2";
  EXPECT_EQ(child<StatusBadge>("run-slow-frames-count")->text(), "3");
  EXPECT_FALSE(shown("run-slow-frames-empty"));

  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
  ASSERT_TRUE(pumpUntil([&] { return tab.model().selectedFrameIndex() == 1; }));
  EXPECT_EQ(tab.model().highlightWindow(), (ConsoleTimeWindow{t + 1s - 150ms, t + 1s + 150ms}));
  settle();
  saveScreenshot(&tab, "run-slow-frames");
  child<QPushButton>("run-copy-slow-frames-with-logs")->click();
  EXPECT_TRUE(QApplication::clipboard()->text().contains("[stdout +20ms] <b>build()</b> of HomePage"));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
  ASSERT_TRUE(pumpUntil([&] { return !tab.model().selectedFrameIndex(); }));
  services_->jobs->append(job, JobEvent::done(0));
  ASSERT_TRUE(pumpUntil([&] { return tab.model().streamDone(); }));
}

TEST_F(RunTabViewTest, TheTokenScanOpensThePanelAndItsCloseEndsIt) {
  testsupport::writeScript(home_ / "Android" / "Sdk" / "platform-tools" / "adb",
                           "echo 'Firebase App Check Debug Token: ABCDEF01-2345-6789-ABCD-EF0123456789'\n");
  devicesJSON("[" + deviceJSON("emulator-5554", "android-arm64", true) + "]");
  auto& tab = showTab();
  ASSERT_TRUE(child<QPushButton>("run-appcheck-scan")->isEnabled());
  child<QPushButton>("run-appcheck-scan")->click();
  ASSERT_TRUE(pumpUntil([&] { return shown("run-token-panel"); }));
  ASSERT_TRUE(pumpUntil([&] { return tab.model().scanState().done; }));
  settle();
  EXPECT_EQ(text("run-appcheck-scan"), "App Check token");
  saveScreenshot(&tab, "run-token-panel");
  tab.model().closeTokenPanel();
  settle();
  EXPECT_FALSE(shown("run-token-panel"));
}

TEST_F(RunTabViewTest, TheModelOutlivesTheTabAndDeviceEventsReachIt) {
  devicesJSON("[" + deviceJSON("linux", "linux-x64") + "]");
  showTab();
  RunTabModel* first = &tab_->model();
  tab_.reset();
  showTab();
  EXPECT_EQ(&tab_->model(), first);
  EXPECT_EQ(RunTabModels::of(context()).find("notes"), first);

  services_->startBusConsumer();
  services_->bus->publish(TWEvent::RunDeviceChanged{{RunDeviceHint{"R5CT", "Galaxy", RunDeviceHint::Platform::android, false}}, {}});
  services_->bus->publish(TWEvent::RunDeviceChanged{{RunDeviceHint{"R6CT", "Tab", RunDeviceHint::Platform::android, false}}, {}});
  ASSERT_TRUE(pumpUntil([&] {
    const auto& devices = first->devices();
    return std::count_if(devices.begin(), devices.end(), [](const auto& d) { return d.id == "R5CT" || d.id == "R6CT"; }) == 2;
  })) << "two hot-plugs before the window's next turn both arrive";
}

}  // namespace
}  // namespace tw
