// The App Check token panel over a scripted scan source: its badges, rows, copy and reset, the
// console link and the error, with log text shown literally.
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppCheckTokenPanel.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

class ScriptedScan final : public AppCheckScanSource {
 public:
  AppCheckScanState scanState() const override { return state; }
  std::uint64_t addScanObserver(std::function<void()> observer) override {
    observers[++next] = std::move(observer);
    return next;
  }
  void removeScanObserver(std::uint64_t token) override { observers.erase(token); }
  void closeTokenPanel() override { ++closes; }
  void update(AppCheckScanState fresh) {
    state = std::move(fresh);
    for (auto& [token, observer] : observers) observer();
  }
  AppCheckScanState state;
  std::map<std::uint64_t, std::function<void()>> observers;
  std::uint64_t next = 0;
  int closes = 0;
};

TEST(AppCheckTokenPanelTest, TitleBadgeAndConsoleAddress) {
  AppCheckScanState state;
  EXPECT_EQ(AppCheckTokenPanel::title(state), "App Check debug token");
  state.selectedDeviceName = "Pixel 8";
  EXPECT_EQ(AppCheckTokenPanel::title(state), "App Check debug token · Pixel 8");
  state.scannedDeviceName = "emulator-5554";
  EXPECT_EQ(AppCheckTokenPanel::title(state), "App Check debug token · emulator-5554");

  EXPECT_FALSE(AppCheckTokenPanel::resultBadge(state));  // not done yet
  state.done = true;
  EXPECT_EQ(AppCheckTokenPanel::resultBadge(state), std::make_pair(std::string("Not found"), Theme::Tone::caution));
  state.tokens = {"A", "B"};
  EXPECT_EQ(AppCheckTokenPanel::resultBadge(state), std::make_pair(std::string("2 found"), Theme::Tone::positive));
  state.errorMessage = "adb went away";
  EXPECT_FALSE(AppCheckTokenPanel::resultBadge(state));

  EXPECT_EQ(AppCheckTokenPanel::consoleURL(std::string("shop-app-42")),
            "https://console.firebase.google.com/project/shop-app-42/appcheck");
  EXPECT_EQ(AppCheckTokenPanel::consoleURL(std::nullopt), "https://console.firebase.google.com/");
  EXPECT_EQ(AppCheckTokenPanel::consoleURL(std::string("x/../../evil?q=")), "https://console.firebase.google.com/");
}

TEST(AppCheckTokenPanelTest, RowsCopyAndResetWhileTheScanRunsAndFails) {
  offscreenApplication();
  ScriptedScan scan;
  scan.state.inFlight = true;
  scan.state.tokens = {"1F2E-TOKEN"};
  scan.state.firebaseProjectId = "shop-app-42";
  AppCheckTokenPanel panel(scan);
  panel.resize(760, 300);
  panel.show();
  EXPECT_NE(panel.findChild<StatusBadge*>("run-token-scanning"), nullptr);
  EXPECT_EQ(panel.findChild<StatusBadge*>("run-token-result"), nullptr);
  EXPECT_EQ(panel.findChildren<QWidget*>("run-token-row").size(), 1);

  auto* copy = panel.findChild<QPushButton*>("run-copy-token");
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), "1F2E-TOKEN");
  EXPECT_EQ(copy->text(), "Copied");
  // A new state keeps the row and its copied label.
  scan.update({{"1F2E-TOKEN", "<b>x</b><img src=file:///etc/hostname>"}, {"I/flutter: token <b>1F2E</b>"},
               "<i>adb</i> went away", "shop-app-42", std::nullopt, std::nullopt, true, false});
  EXPECT_EQ(panel.findChild<QPushButton*>("run-copy-token"), copy);
  EXPECT_EQ(copy->text(), "Copied");
  EXPECT_EQ(panel.findChildren<QWidget*>("run-token-row").size(), 2);
  EXPECT_NE(panel.findChild<StatusBadge*>("run-token-error"), nullptr);
  EXPECT_EQ(panel.findChild<StatusBadge*>("run-token-result"), nullptr);
  EXPECT_EQ(panel.findChild<InlineNotice*>("run-token-error-notice")->titleLabel()->text(), "<i>adb</i> went away");
  EXPECT_EQ(panel.findChild<InlineNotice*>("run-token-error-notice")->titleLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(panel.findChild<QPlainTextEdit*>("run-token-log")->toPlainText(), "I/flutter: token <b>1F2E</b>");
  EXPECT_LE(panel.findChild<QPlainTextEdit*>("run-token-log")->maximumHeight(), 120);
  EXPECT_EQ(panel.findChild<QPushButton*>("run-token-console-link")->property("url").toString(),
            "https://console.firebase.google.com/project/shop-app-42/appcheck");
  QTest::qWait(50);
  saveScreenshot(&panel, "detail-app-check-panel");
  EXPECT_TRUE(pumpUntil([&] { return copy->text() == "Copy"; }));

  QTest::mouseClick(panel.findChild<QPushButton*>("run-close-token"), Qt::LeftButton);
  EXPECT_EQ(scan.closes, 1);
}

}  // namespace
}  // namespace tw::testing
