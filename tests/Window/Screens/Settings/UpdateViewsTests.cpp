// The update banner, pill, sheet and Settings section over stored updater states.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "../../WindowFixture.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/Settings/UpdatesSection.hpp"
#include "Tidewell/Window/Screens/Updates/UpdateTexts.hpp"
#include "Tidewell/Window/Screens/Updates/UpdateViews.hpp"
#include "Tidewell/Window/Screens/Updates/UpdateWatch.hpp"

namespace tw::testing {
namespace {

using PhaseKind = AppUpdater::Phase::Kind;

UpdateRelease release(std::string version, bool critical = false) {
  UpdateRelease made;
  made.version = std::move(version);
  made.build = 42;
  made.publishedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1'765'000'000));
  made.size = 48'300'000;
  made.critical = critical;
  return made;
}

class UpdateViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    offscreenApplication();
    state_.installed = InstalledVersion{"1.4.0", 40};
    UpdateWatch::Actions actions;
    actions.snooze = [this] {
      ++snoozes_;
      state_.shouldOffer = false;
    };
    actions.downloadAndStage = [this] { ++updates_; };
    actions.cancel = [this] { ++cancels_; };
    actions.setSheetOpen = [this](bool open) { state_.sheetOpen = open; };
    actions.checkNow = [this] { ++checks_; };
    watch_ = std::make_unique<UpdateWatch>([this] { return state_; }, actions);
  }

  void set(const std::function<void(UpdateSnapshot&)>& change) {
    change(state_);
    watch_->refresh();
  }

  UpdateSnapshot state_;
  std::unique_ptr<UpdateWatch> watch_;
  int snoozes_ = 0;
  int updates_ = 0;
  int cancels_ = 0;
  std::atomic<int> checks_{0};
};

TEST(UpdateTexts, SummaryLineDropsMarksAndEmphasis) {
  struct Case {
    std::string notes;
    std::optional<std::string> summary;
  };
  const std::vector<Case> cases = {
      {"## Faster", "Faster"},
      {"- • Builds", "Builds"},
      {"* **Bold** word", "Bold word"},
      {"*Calm* release", "Calm release"},
      {"###\n\nSecond line", "Second line"},
      {"\n \n\t\n", std::nullopt},
      {"first\u2028second", "first"},
  };
  for (const auto& each : cases) EXPECT_EQ(UpdateTexts::summaryLine(each.notes), each.summary) << each.notes;
}

TEST(UpdateTexts, HeadlineDetailAndPillFollowThePhaseAndRelease) {
  UpdateSnapshot state;
  state.installed = InstalledVersion{"1.4.0", std::nullopt};
  EXPECT_EQ(UpdateTexts::headline(state), "Tidewell is up to date");
  EXPECT_EQ(UpdateTexts::pillText(state), std::nullopt);
  EXPECT_EQ(UpdateTexts::versionWithBuild(state.installed.version, state.installed.build), "1.4.0 (?)");
  state.releaseNotes = "\n\n";
  EXPECT_EQ(UpdateTexts::bannerDetail(state), "You have 1.4.0.");
  state.pending = release("1.5.0");
  state.releaseNotes = "# New\n- Faster scans";
  EXPECT_EQ(UpdateTexts::headline(state), "Tidewell 1.5.0 is available");
  EXPECT_EQ(UpdateTexts::bannerDetail(state), "You have 1.4.0. New");
  EXPECT_EQ(UpdateTexts::pillText(state), "Update to 1.5.0");
  state.pending->critical = true;
  EXPECT_EQ(UpdateTexts::headline(state), "Important update: Tidewell 1.5.0");
  state.phase = {PhaseKind::failed, 0, 0, "Signature <mismatch>"};
  EXPECT_EQ(UpdateTexts::bannerDetail(state), "Signature <mismatch>");
  state.phase = {PhaseKind::ready, 0, 0, "1.5.0"};
  state.pending.reset();
  EXPECT_EQ(UpdateTexts::headline(state), "Tidewell 1.5.0 is ready to install");
  EXPECT_EQ(UpdateTexts::pillText(state), "Relaunch to update");
}

TEST_F(UpdateViewsTest, BannerShowsWhileOfferedWithTheButtonsOfThePhase) {
  UpdateBannerView banner(*watch_);
  banner.resize(980, 48);
  EXPECT_TRUE(banner.isHidden());
  set([](UpdateSnapshot& s) {
    s.pending = release("1.5.0");
    s.shouldOffer = true;
  });
  EXPECT_FALSE(banner.isHidden());
  banner.show();
  EXPECT_EQ(banner.findChild<QLabel*>("update-banner-title")->text(), "Tidewell 1.5.0 is available");
  EXPECT_EQ(banner.findChild<QPushButton*>("update-banner-install")->text(), "Update && Relaunch");
  EXPECT_FALSE(banner.findChild<QPushButton*>("update-banner-later")->isHidden());
  QCoreApplication::processEvents();  // widgets added to a shown layout appear on the next turn
  saveScreenshot(&banner, "updates-banner-available");
  banner.findChild<QPushButton*>("update-banner-install")->click();
  EXPECT_EQ(updates_, 1);

  set([](UpdateSnapshot& s) { s.phase = {PhaseKind::downloading, 1'000'000, 0, ""}; });
  EXPECT_TRUE(banner.findChild<QPushButton*>("update-banner-details")->isHidden());
  EXPECT_TRUE(banner.findChild<QPushButton*>("update-banner-later")->isHidden());
  EXPECT_EQ(banner.findChild<QLabel*>("update-progress-text")->text().toStdString(),
            UpdateTexts::byteCount(1'000'000) + " / " + UpdateTexts::byteCount(0));
  QCoreApplication::processEvents();  // widgets added to a shown layout appear on the next turn
  saveScreenshot(&banner, "updates-banner-downloading");
  banner.findChild<QPushButton*>("update-banner-install")->click();
  EXPECT_EQ(cancels_, 1);

  set([](UpdateSnapshot& s) { s.phase = {PhaseKind::failed, 0, 0, "The download stopped."}; });
  EXPECT_EQ(banner.findChild<QPushButton*>("update-banner-install")->text(), "Try Again");
  EXPECT_FALSE(banner.findChild<QPushButton*>("update-banner-later")->isHidden());
  EXPECT_EQ(banner.findChild<QLabel*>("update-banner-detail")->text(), "The download stopped.");
  banner.findChild<QPushButton*>("update-banner-later")->click();
  EXPECT_EQ(snoozes_, 1);
  EXPECT_TRUE(banner.isHidden());

  set([](UpdateSnapshot& s) {
    s.phase = {};
    s.pending = release("1.6.0", true);
    s.shouldOffer = true;
  });
  EXPECT_EQ(banner.findChild<QLabel*>("update-banner-icon")->property("symbol").toString(), "exclamationmark.arrow.circlepath");
  EXPECT_TRUE(banner.findChild<QPushButton*>("update-banner-later")->isHidden());
  QCoreApplication::processEvents();  // widgets added to a shown layout appear on the next turn
  saveScreenshot(&banner, "updates-banner-critical");
}

TEST_F(UpdateViewsTest, PillAndSheetReadTheSameState) {
  UpdatePillView pill(*watch_);
  EXPECT_TRUE(pill.isHidden());
  set([](UpdateSnapshot& s) {
    s.blocked = release("2.0.0");
    s.blocked->minimumOS = "15.0";
  });
  EXPECT_TRUE(pill.isHidden());
  {
    UpdateSheet sheet(*watch_, {});
    EXPECT_EQ(sheet.findChild<QPushButton*>("update-sheet-install"), nullptr);
    EXPECT_EQ(sheet.findChild<QPushButton*>("update-sheet-close")->text(), "Close");
    auto* blocked = sheet.findChild<InlineNotice*>("update-sheet-blocked");
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(blocked->titleLabel()->text(), "This version needs macOS 15.0 or later.");
    saveScreenshot(&sheet, "updates-sheet-blocked");
  }
  set([](UpdateSnapshot& s) {
    s.blocked.reset();
    s.pending = release("1.5.0");
    s.releaseNotes = "## What changed\n- <img src=file:///etc/hostname> stays text";
  });
  EXPECT_EQ(pill.text(), "Update to 1.5.0");
  UpdateSheet sheet(*watch_, {});
  EXPECT_EQ(sheet.findChild<QPushButton*>("update-sheet-close")->text(), "Later");
  EXPECT_EQ(sheet.findChild<QPushButton*>("update-sheet-install")->text(), "Update && Relaunch");
  EXPECT_NE(sheet.findChild<QWidget*>("update-sheet-notes"), nullptr);
  saveScreenshot(&sheet, "updates-sheet-available");
  set([](UpdateSnapshot& s) { s.phase = {PhaseKind::ready, 0, 0, "1.5.0"}; });
  EXPECT_EQ(pill.text(), "Relaunch to update");
  ASSERT_TRUE(pumpUntil([&] { return sheet.findChild<InlineNotice*>("update-sheet-ready") != nullptr; }));
  EXPECT_EQ(sheet.findChild<QPushButton*>("update-sheet-install")->text(), "Relaunch to Finish");
  pill.click();
  EXPECT_TRUE(state_.sheetOpen);
}

TEST_F(UpdateViewsTest, SettingsSectionShowsTheLatestAndChecksOnce) {
  UpdatesSection section(*watch_);
  auto* latest = section.findChild<StatusBadge*>("settings-updates-latest");
  auto* open = section.findChild<QPushButton*>("settings-updates-open");
  EXPECT_EQ(latest->text(), "Up to date");
  EXPECT_TRUE(open->isHidden());
  EXPECT_TRUE(section.findChild<QLabel*>("settings-updates-last-checked")->parentWidget()->isHidden());
  set([](UpdateSnapshot& s) { s.pending = release("1.5.0", true); });
  EXPECT_EQ(latest->text(), "1.5.0 available");
  EXPECT_EQ(latest->tone(), Theme::Tone::caution);
  EXPECT_FALSE(open->isHidden());
  set([](UpdateSnapshot& s) {
    s.pending.reset();
    s.blocked = release("2.0.0");
  });
  EXPECT_EQ(latest->text(), "2.0.0 needs a newer macOS");
  EXPECT_TRUE(open->isHidden());
  set([](UpdateSnapshot& s) {
    s.blocked.reset();
    s.phase = {PhaseKind::ready, 0, 0, "1.5.0"};
    s.releaseCheckedAt = std::chrono::system_clock::now() - std::chrono::minutes(5);
  });
  EXPECT_EQ(latest->text(), "Ready to install");
  EXPECT_EQ(section.findChild<QLabel*>("settings-updates-last-checked")->text(), "5 minutes ago");
  auto* check = section.findChild<QPushButton*>("settings-updates-check");
  check->click();
  EXPECT_FALSE(check->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return check->isEnabled(); }));
  EXPECT_EQ(checks_.load(), 1);
  saveScreenshot(&section, "updates-settings-ready");
}

}  // namespace
}  // namespace tw::testing
