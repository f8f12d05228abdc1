// The Sync from App Store Connect sheet over a model with fake steps: the idle sheet, the run in
// progress with its disabled controls, the finished run, and an app without a bundle id.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <deque>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/StoreState/AscReconcileSheet.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::saveScreenshot;

class AscReconcileSheetTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::offscreenApplication(); }

  AscReconcileSheet& open(AppSummary app) {
    AscReconcileModel::Deps deps;
    deps.iosLockHeld = [](const std::string&) { return false; };
    deps.runDeps = [](const AppSummary&) {
      AscReconcileService::Deps run;
      run.storeState = [](std::stop_token) { return std::string("1.2 ready_for_sale · 3 build(s)"); };
      run.metadataPull = [](std::stop_token) -> std::string { throw std::runtime_error("HTTP 500 from ASC"); };
      run.rescan = [] {};
      return run;
    };
    deps.background = [this](std::function<void(std::stop_token)> work) { background_.push_back(std::move(work)); };
    deps.toGui = [this](std::function<void()> work) { gui_.push_back(std::move(work)); };
    deps.toast = [this](ToastTone tone, const std::string&, const std::optional<std::string>&) { tones_.push_back(tone); };
    sheet_ = std::make_unique<AscReconcileSheet>(std::make_shared<AscReconcileModel>(std::move(deps), std::move(app)),
                                                 [this] { ++closes_; });
    sheet_->show();
    return *sheet_;
  }

  static AppSummary app() {
    AppSummary app;
    app.id = "tide";
    app.name = "Tide";
    app.path = "/projects/tide";
    app.iosBundleId = "com.example.tide";
    return app;
  }

  template <class T = QWidget>
  T* child(const char* name) const {
    T* found = sheet_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  void runNext() {
    if (!background_.empty()) {
      auto work = std::move(background_.front());
      background_.pop_front();
      work(std::stop_token());
    }
    while (!gui_.empty()) {
      auto work = std::move(gui_.front());
      gui_.pop_front();
      work();
    }
  }

  static StatusBadge* badgeIn(QWidget* row) {
    for (auto* widget : row->findChildren<QWidget*>())
      if (auto* badge = dynamic_cast<StatusBadge*>(widget)) return badge;
    return nullptr;
  }

  std::deque<std::function<void(std::stop_token)>> background_;
  std::deque<std::function<void()>> gui_;
  std::vector<ToastTone> tones_;
  int closes_ = 0;
  std::unique_ptr<AscReconcileSheet> sheet_;
};

TEST_F(AscReconcileSheetTest, OpeningStartsNothingAndARunLocksTheSheetUntilItEnds) {
  open(app());
  EXPECT_EQ(sheet_->size(), QSize(640, 480));
  auto* run = child<QPushButton>("sync-asc-run");
  EXPECT_EQ(run->text(), "Sync now");
  EXPECT_TRUE(run->isEnabled());
  EXPECT_TRUE(background_.empty());
  EXPECT_FALSE(child<QPushButton>("sync-asc-cancel")->isVisible());
  EXPECT_EQ(child<QLabel>("sync-asc-bundle-id")->text(), "com.example.tide");
  saveScreenshot(sheet_.get(), "store-state-sync-asc-idle");

  child<QCheckBox>("sync-asc-overwrite-questionnaires")->click();
  EXPECT_TRUE(sheet_->model().overwriteQuestionnaires());
  run->click();
  runNext();  // the lock check, then the start
  EXPECT_TRUE(sheet_->model().running());
  EXPECT_EQ(run->text(), "Syncing…");
  EXPECT_FALSE(run->isEnabled());
  EXPECT_FALSE(child<QPushButton>("sheet-done")->isEnabled());
  EXPECT_FALSE(child<QCheckBox>("sync-asc-repair-order")->isEnabled());
  EXPECT_TRUE(child<QPushButton>("sync-asc-cancel")->isVisible());
  EXPECT_EQ(child("sync-asc-pill-storeState")->property("stepStatus").toString(), "running");
  EXPECT_EQ(child("sync-asc-pill-rescan")->property("stepStatus").toString(), "idle");
  static_cast<QDialog*>(sheet_.get())->reject();  // Escape while running does nothing
  EXPECT_EQ(closes_, 0);
  saveScreenshot(sheet_.get(), "store-state-sync-asc-running");

  runNext();  // the run and its reports
  EXPECT_TRUE(sheet_->model().finished());
  EXPECT_EQ(run->text(), "Run again");
  EXPECT_EQ(child("sync-asc-pill-metadataPull")->property("stepStatus").toString(), "err");
  EXPECT_EQ(child("sync-asc-pill-questionnaires")->property("stepStatus").toString(), "skip");
  const auto rows = sheet_->findChildren<QWidget*>("sync-asc-outcome");
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(badgeIn(rows[1])->text(), "Failed");
  EXPECT_EQ(badgeIn(rows[1])->tone(), Theme::Tone::critical);
  EXPECT_EQ(badgeIn(rows[2])->text(), "Skipped");
  EXPECT_EQ(badgeIn(rows[2])->tone(), Theme::Tone::neutral);
  auto* summary = child<StatusBadge>("sync-asc-summary");
  EXPECT_TRUE(summary->isVisible());
  EXPECT_EQ(summary->tone(), Theme::Tone::caution);
  EXPECT_EQ(summary->text(), "2 of 3 steps ok — metadata pull: HTTP 500 from ASC");
  EXPECT_EQ(tones_, std::vector<ToastTone>{ToastTone::warn});
  QApplication::processEvents();  // rows added to a shown sheet show on the next turn
  saveScreenshot(sheet_.get(), "store-state-sync-asc-finished");

  child<QPushButton>("sheet-done")->click();
  EXPECT_EQ(closes_, 1);
}

TEST_F(AscReconcileSheetTest, AnAppWithoutBundleIdCannotRun) {
  AppSummary bare = app();
  bare.iosBundleId.reset();
  open(bare);
  EXPECT_FALSE(child<QPushButton>("sync-asc-run")->isEnabled());
  EXPECT_EQ(child<InlineNotice>("sync-asc-no-bundle")->titleLabel()->text(),
            "This app has no iOS bundle id (ios/Runner.xcodeproj) — nothing to sync.");
  EXPECT_EQ(sheet_->findChild<QWidget*>("sync-asc-bundle-id"), nullptr);
  saveScreenshot(sheet_.get(), "store-state-sync-asc-no-bundle");
}

}  // namespace
}  // namespace tw
