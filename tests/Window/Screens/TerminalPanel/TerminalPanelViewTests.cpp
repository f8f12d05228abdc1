// The agent panel's view over a fake agent: the running terminal, the confirmation before a
// stop, the stopped and error banners. Screenshots for review.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalPanelView.hpp"
#include "tests/Window/Screens/TerminalPanel/TerminalSessionFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using testing::saveScreenshot;

class TerminalPanelViewTest : public testing::TerminalSessionTest {
 protected:
  void TearDown() override {
    panel_.reset();
    TerminalSessionTest::TearDown();
  }

  TerminalPanelView& showPanel() {
    auto& model = makeModel(AgentEngine::terminal, false);
    panel_ = std::make_unique<TerminalPanelView>(model);
    panel_->resize(920, 620);
    panel_->show();
    return *panel_;
  }

  template <class T = QWidget>
  T* child(const char* name) const {
    return panel_->findChild<T*>(QString::fromLatin1(name));
  }
  bool shown(const char* name) const { return child(name) && child(name)->isVisible(); }

  std::unique_ptr<TerminalPanelView> panel_;
};

TEST_F(TerminalPanelViewTest, ARunningSessionIsConfirmedBeforeItIsKilledAndThenOffersANewOne) {
  makeRegistry("printf '\\033[1;32mclaude\\033[0m ready <b>x</b>\\n'\nexec cat\n");
  auto& panel = showPanel();
  EXPECT_EQ(child<QLabel>("terminal-title")->text(), "claude · Notes");
  ASSERT_TRUE(pumpUntil([&] { return shows(*panel.terminal(), "claude ready <b>x</b>") && !model_->connecting(); }));
  ASSERT_TRUE(pumpUntil([&] { return child<QPushButton>("terminal-kill")->isEnabled(); }));
  EXPECT_EQ(child<QLabel>("terminal-status")->text(), "running");
  EXPECT_FALSE(shown("terminal-connecting"));
  saveScreenshot(&panel, "terminal-running");

  child<QPushButton>("terminal-kill")->click();
  ASSERT_NE(panel.confirmation(), nullptr);
  EXPECT_EQ(panel.pendingStop()->kind, TerminalPanelView::PendingStop::Kind::kill);
  panel.confirmation()->cancelButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return panel.confirmation() == nullptr; }));
  EXPECT_TRUE(registry_->status("notes")->running) << "cancelled: nothing stopped";

  child<QPushButton>("terminal-kill")->click();
  ASSERT_NE(panel.confirmation(), nullptr);
  panel.confirmation()->confirmButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return shown("terminal-stopped"); }));
  EXPECT_TRUE(child<QPushButton>("terminal-start-new")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("terminal-kill")->isEnabled());
  EXPECT_TRUE(pumpUntil([&] { return child("terminal-stopped")->graphicsEffect() == nullptr; })) << "the fade-in ends";
  saveScreenshot(&panel, "terminal-stopped");

  // Not running: a restart needs no confirmation.
  child<QPushButton>("terminal-start-new")->click();
  ASSERT_TRUE(pumpUntil([&] { return !shown("terminal-stopped") && !model_->busy(); }));
  ASSERT_TRUE(pumpUntil([&] { return model_->status() && model_->status()->running; }));
}

TEST_F(TerminalPanelViewTest, AnAgentThatCannotStartShowsTheErrorBannerWithRetry) {
  AgentSessionRegistry::Settings settings;
  settings.kind = AgentKind::claude;
  settings.engine = AgentEngine::terminal;
  registry_ = std::make_shared<AgentSessionRegistry>(std::move(settings));
  auto& panel = showPanel();
  ASSERT_TRUE(pumpUntil([&] { return shown("terminal-error"); }));
  EXPECT_FALSE(child<QLabel>("terminal-error-message")->text().isEmpty());
  EXPECT_FALSE(shown("terminal-connecting"));
  EXPECT_EQ(child<QLabel>("terminal-status")->text(), "error");
  EXPECT_TRUE(pumpUntil([&] { return child("terminal-error")->graphicsEffect() == nullptr; }));
  saveScreenshot(&panel, "terminal-error");
}

TEST_F(TerminalPanelViewTest, TheSessionFollowsTheTerminalsSizeButNeverBelowTwoByTwo) {
  makeRegistry("echo ready\nexec cat\n");
  auto& panel = showPanel();
  ASSERT_TRUE(pumpUntil([&] { return model_->status() && model_->status()->running && !model_->connecting(); }));
  model_->resizeTerminal(1, 500);
  panel_->resize(700, 420);
  auto matches = [&] {
    const auto status = registry_->status("notes");
    return status && status->rows == panel.terminal()->rows() && status->cols == panel.terminal()->columns();
  };
  ASSERT_TRUE(pumpUntil(matches));
  QTest::qWait(50);
  EXPECT_NE(registry_->status("notes")->cols, 500) << "a size under two rows is not passed on";
  EXPECT_TRUE(matches());
}

}  // namespace
}  // namespace tw
