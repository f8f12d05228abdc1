#include <signal.h>
#include <sys/wait.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "TWExecution/JobManager.hpp"
#include "tests/support/TestLocale.hpp"
#include "Tidewell/Window/Shell/CommandPaletteView.hpp"
#include "Tidewell/Window/Shell/FirstRunImportSheet.hpp"
#include "Tidewell/Window/Kit/JobLogModel.hpp"
#include "Tidewell/Window/Shell/QueueScreen.hpp"
#include "Tidewell/Window/Shell/RootView.hpp"
#include "WindowFixture.hpp"

namespace tw::testing {
namespace {

using Kind = NavigationModel::Route::Kind;
namespace fs = std::filesystem;

class WindowShellTest : public WindowTest {
 protected:
  // A portfolio with one Flutter app and a config.json naming it.
  void writePortfolio() {
    const fs::path portfolio = home_ / "apps";
    writeFile(portfolio / "weather_now" / "pubspec.yaml", "name: weather_now\nversion: 1.2.3+4\n");
    fs::create_directories(portfolio / "weather_now" / "android");
    writeFile(root_ / "config.json",
              "{\"portfolioRoots\": [{\"path\": \"" + portfolio.string() + "\", \"label\": \"Apps\"}]}");
  }
  bool visible(const char* name) const {
    auto* widget = find(name);
    return widget && widget->isVisible();
  }
  void press(const QKeySequence& keys) {
    QTest::keySequence(window_.get(), keys);
    QTest::qWait(30);
  }
};

TEST_F(WindowShellTest, BootsIntoTheMainLayoutWithSidebarStatusBarAndMenus) {
  writePortfolio();
  auto& window = open();
  EXPECT_EQ(services_->phase().kind, AppServices::Phase::Kind::ready);
  EXPECT_EQ(window.minimumSize(), QSize(980, 620));
  EXPECT_EQ(window.windowTitle(), "Tidewell");
  ASSERT_TRUE(pumpUntil([&] { return visible("sidebar-app-weather_now"); }));
  EXPECT_TRUE(visible("sidebar-item-portfolio"));
  EXPECT_TRUE(visible("status-bar"));
  EXPECT_EQ(find("status-bar")->height(), 26);
  EXPECT_EQ(find<QLabel>("sidebar-portfolio-count")->text(), "1");
  EXPECT_EQ(find<QLabel>("status-bar-apps")->text(), "apps 1");
  EXPECT_FALSE(visible("startup-failure"));

  const std::vector<std::pair<const char*, const char*>> shortcuts = {
      {"menu-go-portfolio", "Ctrl+1"}, {"menu-go-doctor", "Ctrl+6"},          {"menu-command-palette", "Ctrl+K"},
      {"menu-next-tab", "Ctrl+Tab"},   {"menu-deploy-internal", "Ctrl+Shift+B"}, {"menu-settings", "Ctrl+,"}};
  for (const auto& [id, keys] : shortcuts) {
    auto* action = find<QAction>(id);
    ASSERT_NE(action, nullptr) << id;
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(keys))) << id;
  }
  EXPECT_FALSE(find<QAction>("menu-next-tab")->isEnabled());  // only on an app's route
  EXPECT_FALSE(find<QAction>("menu-import-tovrik")->isVisible());
  saveScreenshot(&window, "main-window-ready");

  // The application menu opens the shared upload key sheet; closing it clears the request.
  find<QAction>("menu-shared-upload-key")->trigger();
  QDialog* sharedKey = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (sharedKey = find<QDialog>("shared-key-sheet")) && sharedKey->isVisible(); }));
  sharedKey->reject();
  EXPECT_TRUE(pumpUntil([&] { return !services_ || !window.findChild<QDialog*>("shared-key-sheet") ||
                                     !window.findChild<QDialog*>("shared-key-sheet")->isVisible(); }));
}

TEST_F(WindowShellTest, ABadConfigShowsTheFailureScreenAndRetryBootsOnceFixed) {
  writeFile(root_ / "config.json", "{ this is not json");
  auto& window = open();
  ASSERT_EQ(services_->phase().kind, AppServices::Phase::Kind::failed);
  ASSERT_TRUE(pumpUntil([&] { return visible("startup-failure"); }));
  EXPECT_FALSE(visible("sidebar"));
  EXPECT_FALSE(visible("status-bar"));
  EXPECT_FALSE(find<QLabel>("startup-failure-message")->text().isEmpty());
  EXPECT_TRUE(find<QPushButton>("startup-retry")->isDefault());
  saveScreenshot(&window, "startup-failed");

  writePortfolio();
  QTest::mouseClick(find<QPushButton>("startup-retry"), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return services_->phase().kind == AppServices::Phase::Kind::ready; }));
  EXPECT_TRUE(pumpUntil([&] { return visible("sidebar"); }));
}

TEST_F(WindowShellTest, AnotherLiveInstanceBlocksWithTheAlertAndItsLockIsKept) {
  pid_t holder = ::fork();
  if (holder == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(holder, 0);
  writePortfolio();
  fs::create_directories(root_);
  SingleInstanceGuard{root_ / "tw.lock"}.acquire(holder);

  auto& window = open();
  ASSERT_EQ(services_->phase(), AppServices::Phase::blocked(holder));
  auto* alert = window.rootView()->singleInstanceAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->text(), "Tidewell is already running");
  EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("Another instance (pid %1) owns the state directory.").arg(holder)));
  EXPECT_TRUE(alert->informativeText().endsWith(QString::fromStdString((root_ / "tw.lock").string())));
  EXPECT_TRUE(visible("sidebar"));  // the main layout stays under the alert
  saveScreenshot(&window, "startup-blocked");

  // The holder is alive: its lock is not removed and the alert stays.
  auto* remove = alert->findChild<QPushButton*>(QStringLiteral("startup-remove-stale-lock"));
  QTest::mouseClick(remove, Qt::LeftButton);
  QTest::qWait(50);
  EXPECT_TRUE(fs::exists(root_ / "tw.lock"));
  EXPECT_EQ(services_->phase().kind, AppServices::Phase::Kind::blocked);

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  QTest::mouseClick(window.rootView()->singleInstanceAlert()->findChild<QPushButton*>(
                        QStringLiteral("startup-remove-stale-lock")),
                    Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return services_->phase().kind == AppServices::Phase::Kind::ready; }));
  EXPECT_TRUE(pumpUntil([&] { return window.rootView()->singleInstanceAlert() == nullptr; }));
}

TEST_F(WindowShellTest, SidebarAndGoMenuNavigateUnlessASheetIsOpen) {
  writePortfolio();
  auto& window = open();
  QTest::mouseClick(find<QPushButton>("sidebar-item-queue"), Qt::LeftButton);
  EXPECT_TRUE(find<QPushButton>("sidebar-item-queue")->isChecked());  // highlighted before the commit
  ASSERT_TRUE(pumpUntil([&] { return navigation_->route() == NavigationModel::Route::of(Kind::queue); }));
  EXPECT_TRUE(pumpUntil([&] { return visible("queue-screen"); }));

  press(QKeySequence(QStringLiteral("Ctrl+6")));
  ASSERT_TRUE(pumpUntil([&] { return navigation_->route() == NavigationModel::Route::of(Kind::doctor); }));
  EXPECT_TRUE(pumpUntil([&] { return visible("doctor"); }));
  saveScreenshot(&window, "doctor-in-window");

  // Arrow keys step through the fixed items and then the apps.
  find("sidebar")->setFocus();
  QTest::keyClick(find("sidebar"), Qt::Key_Down);
  ASSERT_TRUE(pumpUntil([&] { return navigation_->route() == NavigationModel::Route::app("weather_now"); }));
  EXPECT_TRUE(find<QAction>("menu-next-tab")->isEnabled());

  QDialog sheet(&window);
  sheet.setWindowModality(Qt::WindowModal);
  sheet.show();
  QTest::qWait(20);
  find<QAction>("menu-go-portfolio")->trigger();
  QTest::qWait(60);
  EXPECT_EQ(navigation_->route(), NavigationModel::Route::app("weather_now"));  // refused with a beep
  navigation_->setCmdkOpen(true);
  find<QAction>("menu-command-palette")->trigger();  // closing the palette always works
  EXPECT_FALSE(navigation_->cmdkOpen());
  sheet.close();
}

TEST_F(WindowShellTest, CommandPaletteRanksFiltersAndRunsTheChosenRow) {
  writePortfolio();
  auto& window = open();
  ASSERT_TRUE(pumpUntil([&] { return services_->scan().has_value(); }));
  navigation_->setCmdkOpen(true);
  auto* palette = window.rootView()->palette();
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->ranked().size(), 16u);
  QTest::keyClicks(palette->searchField(), "zzzz");
  EXPECT_TRUE(palette->ranked().empty());
  EXPECT_TRUE(visible("command-palette-no-match"));
  QTest::keyClick(palette->searchField(), Qt::Key_Return);  // nothing to run
  EXPECT_TRUE(navigation_->cmdkOpen());

  palette->searchField()->clear();
  QTest::keyClicks(palette->searchField(), "switch weather");
  ASSERT_FALSE(palette->ranked().empty());
  EXPECT_EQ(palette->ranked().front().key, "switch:weather_now");
  QTest::keyClick(palette->searchField(), Qt::Key_Up);  // wraps to the last row
  EXPECT_EQ(palette->selectedIndex(), static_cast<int>(palette->ranked().size()) - 1);
  QTest::keyClick(palette->searchField(), Qt::Key_Down);
  EXPECT_EQ(palette->selectedIndex(), 0);
  saveScreenshot(&window, "command-palette");
  QTest::keyClick(palette->searchField(), Qt::Key_Return);
  EXPECT_FALSE(navigation_->cmdkOpen());
  ASSERT_TRUE(pumpUntil([&] { return navigation_->route() == NavigationModel::Route::app("weather_now"); }));

  navigation_->setCmdkOpen(true);
  QTest::keyClicks(window.rootView()->palette()->searchField(), "abc");
  QTest::keyClick(window.rootView()->palette()->searchField(), Qt::Key_Escape);
  EXPECT_FALSE(navigation_->cmdkOpen());
}

TEST_F(WindowShellTest, ServiceToastsReachTheOverlayAndCloseOnRequest) {
  writePortfolio();
  auto& window = open();
  // A toast from a service thread hops to the GUI thread.
  std::thread([services = services_] { services->toasts->show(ToastTone::err, "Deploy failed", std::string("exit 1")); }).join();
  ASSERT_TRUE(pumpUntil([&] { return visible("toast-overlay"); }));
  EXPECT_EQ(find<QLabel>("toast-title")->text(), "Deploy failed");
  EXPECT_EQ(find<QLabel>("toast-detail")->text(), "exit 1");
  saveScreenshot(&window, "toast-error");
  QTest::mouseClick(find<QPushButton>("toast-close"), Qt::LeftButton);
  EXPECT_TRUE(toasts_->toasts().empty());
  EXPECT_TRUE(pumpUntil([&] { return !visible("toast-overlay"); }));
}

TEST_F(WindowShellTest, QueueFollowsARunningJobAndItsLiveLog) {
  writePortfolio();
  auto& window = open();
  navigation_->navigate(NavigationModel::Route::of(Kind::queue));
  ASSERT_TRUE(pumpUntil([&] { return visible("queue-empty"); }));
  EXPECT_EQ(find<QLabel>("queue-count-badge")->text(), "0 active");

  const auto job = services_->jobs->create("deploy", {{"appId", "weather_now"}, {"lane", "internal"}});
  ASSERT_TRUE(pumpUntil([&] { return find(("queue-row-" + job.id).c_str()) != nullptr; }));
  EXPECT_EQ(find<QLabel>("queue-count-badge")->text(), "1 active");
  EXPECT_TRUE(pumpUntil([&] { return visible("status-bar-jobs"); }));
  EXPECT_EQ(find<QPushButton>("status-bar-jobs")->text(), "1 job running");

  QTest::mouseClick(find<QPushButton>(("queue-row-" + job.id).c_str()), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return visible("queue-log-pane"); }));
  EXPECT_TRUE(visible("console-empty-hint"));
  EXPECT_EQ(find<QLabel>("console-empty-hint")->text(), "waiting for job output…");
  services_->jobs->append(job.id, JobEvent::log(JobEvent::Stream::stdOut, "Uploading bundle"));
  ASSERT_TRUE(pumpUntil([&] { return find<QPlainTextEdit>("console-text")->toPlainText().contains("Uploading bundle"); }));
  EXPECT_FALSE(visible("console-empty-hint"));
  EXPECT_EQ(find<QLabel>("queue-log-status")->text(), "Running");
  EXPECT_TRUE(find<QPlainTextEdit>("console-text")->fontInfo().fixedPitch());
  saveScreenshot(&window, "queue-running-job");

  services_->jobs->append(job.id, JobEvent::done(0));
  ASSERT_TRUE(pumpUntil([&] { return find<QLabel>("queue-log-status")->text() == "Succeeded"; }));
  EXPECT_TRUE(find<QPlainTextEdit>("console-text")->toPlainText().endsWith("✓ done — exit 0"));
  // The finished job leaves the list at once; its log stays open.
  EXPECT_TRUE(pumpUntil([&] { return find(("queue-row-" + job.id).c_str()) == nullptr; }));
  EXPECT_TRUE(visible("queue-log-pane"));
  QTest::mouseClick(find<QPushButton>("sheet-done"), Qt::LeftButton);
  EXPECT_TRUE(pumpUntil([&] { return visible("queue-empty"); }));

  // A failure shows its message verbatim beside the badge.
  const auto failing = services_->jobs->create("deploy", {{"appId", "weather_now"}});
  ASSERT_TRUE(pumpUntil([&] { return find(("queue-row-" + failing.id).c_str()) != nullptr; }));
  QTest::mouseClick(find<QPushButton>(("queue-row-" + failing.id).c_str()), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return visible("queue-log-pane"); }));
  services_->jobs->append(failing.id, JobEvent::error("<b>signing</b> failed"));
  ASSERT_TRUE(pumpUntil([&] { return find<QLabel>("queue-log-status")->text() == "Failed"; }));
  EXPECT_TRUE(visible("queue-log-failure"));
  EXPECT_EQ(find<QLabel>("queue-log-failure")->text(), "<b>signing</b> failed");
  EXPECT_TRUE(find<QLabel>("queue-log-status")->toolTip().contains("signing"));
  EXPECT_TRUE(find<QPlainTextEdit>("console-text")->toPlainText().endsWith("✗ error — <b>signing</b> failed"));

  // Escape inside the log closes it, as the Close button does.
  find<QPlainTextEdit>("console-text")->setFocus();
  QTest::keyClick(find<QPlainTextEdit>("console-text"), Qt::Key_Escape);
  EXPECT_TRUE(pumpUntil([&] { return !visible("queue-log-pane"); }));
}

TEST_F(WindowShellTest, QuittingWithRunningWorkAsksFirst) {
  writePortfolio();
  auto& window = open();
  std::vector<std::string> asked;
  window.askQuit = [&](const std::vector<std::string>& labels) {
    asked = labels;
    return false;
  };
  EXPECT_TRUE(window.confirmQuit());  // nothing runs: no question
  EXPECT_TRUE(asked.empty());
  services_->jobs->create("deploy", {{"appId", "weather_now"}});
  EXPECT_FALSE(window.confirmQuit());
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(WindowShellTest, FilesKeepTheirDecimalPointUnderAGermanLocale) {
  testsupport::GermanBerlin german;
  writePortfolio();
  open();
  ASSERT_EQ(services_->phase().kind, AppServices::Phase::Kind::ready);
  defaults_->set("probe.ratio", JSONValue(1.5));
  std::ifstream in(home_ / "config" / "Tidewell" / "defaults.json");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("1.5"), std::string::npos) << text;
  EXPECT_EQ(text.find("1,5"), std::string::npos) << text;
  EXPECT_EQ(QString::fromStdString(std::to_string(12)), "12");
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

class FirstRunWindowTest : public WindowTest {};

TEST_F(FirstRunWindowTest, TheImportOfferWaitsForTheSheetsAnswer) {
  fs::create_directories(home_ / "apps");
  writeFile(home_ / "data" / "tovrik" / "config.json",
            "{\"portfolio_roots\": [\"" + (home_ / "apps").string() + "\"], \"flutter\": {\"org\": \"com.tovrik\"}}");
  auto& window = open(false);
  queue_->post([services = services_] { services->boot(); });
  ASSERT_TRUE(pumpUntil([&] { return window.rootView()->importSheet() != nullptr; }));
  auto* sheet = window.rootView()->importSheet();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("sheet-title"))->text(), "Import your tovrik configuration?");
  EXPECT_EQ(services_->phase().kind, AppServices::Phase::Kind::booting);
  EXPECT_TRUE(sheet->findChild<QLabel*>(QStringLiteral("import-source"))->fontInfo().fixedPitch());
  QTest::keyClick(sheet, Qt::Key_Escape);  // the first run must be answered
  QTest::qWait(30);
  EXPECT_TRUE(services_->importOffer());
  saveScreenshot(sheet, "first-run-import");

  QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("import-confirm")), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return services_->phase().kind == AppServices::Phase::Kind::ready; }));
  EXPECT_TRUE(pumpUntil([&] { return window.rootView()->importSheet() == nullptr; }));
  ASSERT_TRUE(services_->config());
  EXPECT_EQ(services_->config()->flutter.org, "com.tovrik");
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

class AppearanceWindowTest : public WindowTest {};

TEST_F(AppearanceWindowTest, AccentAndDensityFromTheDefaultsShapeTheWindow) {
  defaults_->set("appearance.accent", JSONValue(std::string("#ff8000")));
  defaults_->set("appearance.density", JSONValue(std::string("comfy")));
  auto& window = open();
  EXPECT_EQ(window.rootView()->QWidget::palette().color(QPalette::Highlight), QColor(255, 128, 0));
  EXPECT_EQ(find<QPushButton>("sidebar-item-queue")->minimumHeight(), 32);
  ASSERT_TRUE(pumpUntil([&] { return services_->scan().has_value(); }));
  QTest::qWait(30);
  auto* apps = find<QLabel>("status-bar-apps");
  EXPECT_EQ(apps->text(), "apps 0");
  EXPECT_GE(apps->width(), apps->sizeHint().width());  // not cut short
  saveScreenshot(&window, "appearance-accent-comfy");
}

TEST(QueueLogStatusTest, TheBadgeSaysHowTheJobEnded) {
  offscreenApplication();
  auto jobs = std::make_shared<JobManager>();
  const std::vector<std::tuple<std::optional<JobEvent>, std::string, Theme::Tone>> cases = {
      {std::nullopt, "running", Theme::Tone::info},
      {JobEvent::done(0), "succeeded", Theme::Tone::positive},
      {JobEvent::done(2), "stopped (exit 2)", Theme::Tone::critical},
      {JobEvent::error("no key"), "failed", Theme::Tone::critical},
  };
  for (const auto& [terminal, text, tone] : cases) {
    const auto job = jobs->create("deploy");
    if (terminal) jobs->append(job.id, *terminal);
    JobLogModel model(jobs, job.id, [](std::chrono::milliseconds, std::function<void()>) {});
    if (terminal) ASSERT_TRUE(pumpUntil([&] { return model.done(); }));
    EXPECT_EQ(QueueScreen::logStatusText(model), text);
    EXPECT_EQ(QueueScreen::logStatusTone(model), tone);
  }
  JobLogModel gone(jobs, "000000000000", [](std::chrono::milliseconds, std::function<void()>) {});
  ASSERT_TRUE(pumpUntil([&] { return gone.done(); }));
  EXPECT_EQ(QueueScreen::logStatusText(gone), "finished");
  EXPECT_EQ(QueueScreen::logStatusTone(gone), Theme::Tone::neutral);
}

}  // namespace
}  // namespace tw::testing
