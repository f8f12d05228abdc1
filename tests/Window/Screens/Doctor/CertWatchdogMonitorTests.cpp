#include <gtest/gtest.h>

#include <deque>

#include "../../ManualScheduler.hpp"
#include "Tidewell/Window/Screens/Doctor/CertWatchdogMonitor.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;

CertWatchdog::CertState certStateAt(std::string checkedAt) {
  CertWatchdog::CertState state;
  state.checkedAt = std::move(checkedAt);
  state.items.push_back({"asc_api_key", "ASC key ABC123", std::nullopt, std::nullopt, std::nullopt, "ok"});
  return state;
}

struct CertHarness {
  testing::ManualScheduler clock;
  bool visible = true;
  bool configLoaded = false;
  std::optional<CertWatchdog::CertState> stored;  // what an unforced refresh finds
  std::optional<CertWatchdog::CertState> scanned;  // what a forced refresh yields
  std::vector<bool> refreshes;                     // the force flag of each refresh
  std::deque<std::function<void()>> pending;
  int changes = 0;

  CertWatchdogMonitor monitor{CertWatchdogMonitor::Deps{
      [this](bool force) {
        refreshes.push_back(force);
        return force ? scanned : stored;
      },
      [this] { return configLoaded; },
      [this] { return visible; },
      [this](std::chrono::milliseconds delay, std::function<void()> task) { clock.scheduler()(delay, std::move(task)); },
      [this](const std::string&, std::function<CertWatchdogMonitor::Result()> work,
             std::function<void(CertWatchdogMonitor::Result)> deliver) {
        pending.push_back([work, deliver] { deliver(work()); });
      }}};

  CertHarness() { monitor.addObserver([this] { ++changes; }); }
  void drain() {
    while (!pending.empty()) {
      auto next = pending.front();
      pending.pop_front();
      next();
    }
  }
};

TEST(CertWatchdogMonitor, AStoredResultShowsAtOnceThenIsReadEvery300Seconds) {
  CertHarness h;
  h.stored = certStateAt("2026-05-01T10:00:00Z");
  h.monitor.start();
  h.monitor.start();
  h.drain();
  EXPECT_EQ(h.monitor.state(), h.stored) << "before the configuration is loaded";
  EXPECT_EQ(h.refreshes, std::vector<bool>{false});
  const int changes = h.changes;
  h.clock.advance(299s);
  EXPECT_TRUE(h.pending.empty());
  h.clock.advance(1s);
  h.drain();
  EXPECT_EQ(h.refreshes.size(), 2u);
  EXPECT_EQ(h.changes, changes) << "an equal result notifies nobody";
}

TEST(CertWatchdogMonitor, WithoutConfigurationItRetriesEveryTwoSecondsAndPausesWhileHidden) {
  CertHarness h;
  h.monitor.start();
  h.drain();
  h.clock.advance(2s);
  h.drain();
  EXPECT_EQ(h.refreshes.size(), 2u);
  h.configLoaded = true;
  h.clock.advance(2s);
  h.drain();
  EXPECT_EQ(h.refreshes.size(), 3u);
  h.clock.advance(2s);
  EXPECT_TRUE(h.pending.empty()) << "configuration loaded: the next pause is 300 s";

  h.visible = false;
  h.clock.advance(300s);
  EXPECT_TRUE(h.pending.empty()) << "no refresh while hidden";
  h.visible = true;
  h.monitor.becameVisible();
  h.drain();
  EXPECT_EQ(h.refreshes.size(), 4u);
}

TEST(CertWatchdogMonitor, RecheckRunsOnceAtATimeAndKeepsTheLastStateWhenItFails) {
  CertHarness h;
  h.monitor.setState(certStateAt("2026-05-01T10:00:00Z"));
  h.monitor.recheck();
  h.monitor.recheck();
  EXPECT_TRUE(h.monitor.rechecking());
  h.drain();
  EXPECT_EQ(h.refreshes, std::vector<bool>{true});
  EXPECT_FALSE(h.monitor.rechecking());
  EXPECT_EQ(h.monitor.recheckError(), "recheck failed — showing the last known result");
  EXPECT_EQ(h.monitor.state()->checkedAt, "2026-05-01T10:00:00Z");
  h.scanned = certStateAt("2026-05-01T11:00:00Z");
  h.monitor.recheck();
  h.drain();
  EXPECT_FALSE(h.monitor.recheckError());
  EXPECT_EQ(h.monitor.state()->checkedAt, "2026-05-01T11:00:00Z");
}

}  // namespace
}  // namespace tw

#include "../../WindowFixture.hpp"
#include "Tidewell/Window/Screens/Doctor/CertWatchdogPill.hpp"

namespace tw {
namespace {

CertWatchdog::CertItem certItem(std::string severity, std::optional<std::int64_t> days) {
  return {"provisioning_profile", "Runner profile", std::nullopt, std::nullopt, days, std::move(severity)};
}

TEST(CertWatchdogPillText, LabelsFollowTheSoonestAttentionItem) {
  struct Case {
    std::vector<CertWatchdog::CertItem> items;
    const char* label;
    const char* spoken;
    const char* worst;
  };
  const Case cases[] = {
      {{certItem("critical", 3), certItem("warning", 20), certItem("ok", 200)}, "cert 3d",
       "iOS signing asset expires in 3 day(s)", "critical"},
      {{certItem("warning", 17), certItem("warning", 25)}, "cert 17d", "iOS signing asset expires in 17 day(s)", "warning"},
      {{certItem("critical", -4)}, "cert expired 4d ago", "iOS signing asset EXPIRED 4 day(s) ago", "critical"},
      {{certItem("critical", 0)}, "cert expires today", "iOS signing asset expires TODAY", "critical"},
      {{certItem("warning", std::nullopt)}, "cert 1 item", "iOS signing assets need attention", "warning"},
      {{certItem("odd", std::nullopt), certItem("warning", std::nullopt)}, "cert 2 items",
       "iOS signing assets need attention", "warning"},
  };
  for (const auto& c : cases) {
    const CertWatchdog::CertState state{1, "t", c.items};
    const auto attention = CertWatchdogPillText::attentionItems(state);
    EXPECT_EQ(CertWatchdogPillText::shortLabel(attention), c.label);
    EXPECT_EQ(CertWatchdogPillText::spokenSummary(attention), c.spoken);
    EXPECT_EQ(CertWatchdogPillText::helpText(attention), std::string(c.spoken) + " — click for details");
    EXPECT_EQ(CertWatchdogPillText::worstSeverity(state), c.worst) << c.label;
  }
  EXPECT_EQ(CertWatchdogPillText::worstSeverity(std::nullopt), "ok");
}

TEST(CertWatchdogPill, ShowsOnlyWhileSomethingNeedsAttentionAndStartsThePollOnce) {
  testing::offscreenApplication();
  CertHarness h;
  int opened = 0;
  CertWatchdogPill first(h.monitor, [&] { ++opened; });
  CertWatchdogPill second(h.monitor, nullptr);
  h.drain();
  EXPECT_EQ(h.refreshes.size(), 1u) << "two pills, one poll";
  EXPECT_TRUE(first.isHidden()) << "no state yet";
  h.monitor.setState(CertWatchdog::CertState{1, "t", {certItem("ok", 300)}});
  EXPECT_TRUE(first.isHidden());
  h.monitor.setState(CertWatchdog::CertState{1, "t2", {certItem("critical", 3), certItem("warning", 20)}});
  EXPECT_FALSE(first.isHidden());
  EXPECT_TRUE(first.critical());
  EXPECT_EQ(first.text(), QStringLiteral("cert 3d"));
  EXPECT_EQ(first.accessibleName(), QStringLiteral("iOS signing asset expires in 3 day(s)"));
  first.click();
  EXPECT_TRUE(first.modalOpen());
  EXPECT_FALSE(second.modalOpen()) << "each pill opens its own sheet";
  EXPECT_EQ(opened, 1);
  first.adjustSize();
  testing::saveScreenshot(&first, "logins-cert-pill-critical");
  h.monitor.setState(CertWatchdog::CertState{1, "t3", {certItem("warning", 17)}});
  EXPECT_FALSE(second.critical());
  second.adjustSize();
  testing::saveScreenshot(&second, "logins-cert-pill-warning");
}

}  // namespace
}  // namespace tw

#include <QLabel>

#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Screens/Doctor/CertWatchdogSheet.hpp"

namespace tw {
namespace {

TEST(CertWatchdogSheetText, KindTagsAndDayCounts) {
  EXPECT_EQ(CertWatchdogSheetText::kindTag("asc_api_key"), "ASC key");
  EXPECT_EQ(CertWatchdogSheetText::kindTag("provisioning_profile"), "profile");
  EXPECT_EQ(CertWatchdogSheetText::kindTag("apns"), "push cert");
  EXPECT_EQ(CertWatchdogSheetText::daysLabel(-3), "expired 3d ago");
  EXPECT_EQ(CertWatchdogSheetText::daysLabel(0), "expires today");
  EXPECT_EQ(CertWatchdogSheetText::daysLabel(1), "1d");
  EXPECT_EQ(CertWatchdogSheetText::daysLabel(30), "30d");
  EXPECT_EQ(CertWatchdogSheetText::daysLabel(std::nullopt), "no expiry");
}

TEST(CertWatchdogSheet, GroupsByUrgencyRechecksAndShowsAFailure) {
  testing::offscreenApplication();
  CertHarness h;
  auto profile = certItem("critical", 3);
  profile.path = "/home/dev/profiles/runner.mobileprovision";
  auto key = certItem("ok", std::nullopt);
  key.kind = "asc_api_key";
  key.label = "<b>Key</b> ABC123";
  h.monitor.setState(CertWatchdog::CertState{
      1, "2026-05-01T10:00:00Z", {profile, certItem("warning", 20), certItem("warning", 25), key, certItem("odd", 1)}});
  int dismissed = 0;
  CertWatchdogSheet sheet(h.monitor, [&] { ++dismissed; });
  auto sectionOrder = [&] {
    std::vector<std::string> names;
    for (auto* child : sheet.findChildren<QWidget*>())
      if (child->objectName().startsWith("cert-watchdog-") && !child->isHidden() &&
          (child->objectName().endsWith("critical") || child->objectName().endsWith("warning") ||
           child->objectName().endsWith("tracked") || child->objectName().endsWith("all-clear")))
        names.push_back(child->objectName().toStdString());
    return names;
  };
  EXPECT_EQ(sectionOrder(), (std::vector<std::string>{"cert-watchdog-critical", "cert-watchdog-warning",
                                                      "cert-watchdog-tracked"}));
  EXPECT_EQ(sheet.findChild<QWidget*>("cert-watchdog-warning")->findChildren<QFrame*>("cert-row-divider").size(), 1u)
      << "one divider between two rows, none above the first";
  std::vector<QString> tips;
  for (auto* label : sheet.findChildren<QLabel*>("cert-row-label")) tips.push_back(label->toolTip());
  EXPECT_EQ(tips.size(), 4u) << "the item of an unknown severity is not listed";
  EXPECT_TRUE(sheet.findChild<QLabel*>("cert-watchdog-age")->text().startsWith("checked "));
  sheet.resize(620, 600);
  sheet.show();
  QTest::qWait(1);
  testing::saveScreenshot(&sheet, "logins-cert-sheet");

  sheet.findChild<QPushButton*>("cert-watchdog-recheck")->click();
  EXPECT_FALSE(sheet.findChild<QPushButton*>("cert-watchdog-recheck")->isEnabled());
  EXPECT_EQ(sheet.findChild<QPushButton*>("cert-watchdog-recheck")->text(), QStringLiteral("rechecking…"));
  h.drain();  // no fresh scan: the last result stays with the error line
  EXPECT_EQ(sheet.findChild<QLabel*>("cert-watchdog-error")->text(),
            QStringLiteral("recheck failed — showing the last known result"));
  EXPECT_FALSE(sheet.findChild<QLabel*>("cert-watchdog-error")->isHidden());

  h.scanned = CertWatchdog::CertState{1, "2026-05-01T11:00:00Z", {key}};
  sheet.findChild<QPushButton*>("cert-watchdog-recheck")->click();
  h.drain();
  QTest::qWait(1);
  EXPECT_EQ(sectionOrder(), (std::vector<std::string>{"cert-watchdog-all-clear", "cert-watchdog-tracked"}));
  EXPECT_TRUE(sheet.findChild<QLabel*>("cert-watchdog-error")->isHidden());
  bool literal = false;
  for (auto* label : sheet.findChildren<QLabel*>("cert-row-label"))
    literal |= label->text() == QStringLiteral("<b>Key</b> ABC123") && label->textFormat() == Qt::PlainText;
  EXPECT_TRUE(literal);
  testing::saveScreenshot(&sheet, "logins-cert-sheet-all-clear");
  sheet.findChild<QPushButton*>("sheet-done")->click();
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace tw
