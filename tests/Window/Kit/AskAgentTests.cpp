// The ask-your-agent shells: the button's identifier, look and popover; the panel's message, copy
// and the hook that fills it on every showing; the inline card; the analytics empty state's button.
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "../ManualScheduler.hpp"
#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/AskAgentCard.hpp"
#include "Tidewell/Window/Kit/AskAgentPanel.hpp"
#include "Tidewell/Window/Kit/AskAgentPopover.hpp"
#include "Tidewell/Window/Kit/CopyButton.hpp"
#include "Tidewell/Window/Kit/Popover.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"

namespace tw::testing {
namespace {

AppSummary tidePools() {
  AppSummary app;
  app.id = "tide-pools";
  app.name = "Tide Pools";
  app.path = "/home/dev/apps/tide_pools";
  return app;
}

// Removes the hook whatever the test's outcome, so no other test sees it.
struct HookGuard {
  ~HookGuard() { AskAgentPanel::installHook({}); }
};

TEST(AskAgentTest, TheButtonIsNamedByPlaceAndTaskAndOpensThePopoverBelowIt) {
  offscreenApplication();
  QWidget window;
  window.resize(600, 400);
  auto* button = new AskAgentButton(AskAgentTarget{SetupTask::playKey, tidePools(), "Setup Guide", true},
                                    "Ask Your Agent", &window);
  auto* quiet = new AskAgentButton(AskAgentTarget{SetupTask::analytics, std::nullopt, "analytics-dau", false},
                                   "Ask Your Agent", &window);
  quiet->move(0, 60);
  window.show();

  EXPECT_EQ(button->objectName(), QStringLiteral("ask-agent-setup-guide-play_key"));
  EXPECT_EQ(quiet->objectName(), QStringLiteral("ask-agent-analytics-dau-analytics"));
  EXPECT_EQ(button->property("twKind").toString(), QStringLiteral("primary"));
  EXPECT_EQ(quiet->property("twKind").toString(), QStringLiteral("secondary"));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Get a message to paste into your AI agent — it does this for you."));
  EXPECT_FALSE(button->icon().isNull());

  EXPECT_FALSE(button->isOpen());
  button->click();
  ASSERT_TRUE(button->isOpen());
  AskAgentPopover* content = button->popoverContent();
  ASSERT_NE(content, nullptr);
  auto* popover = dynamic_cast<Popover*>(content->window());
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->width(), AskAgentPopover::width);
  EXPECT_GE(popover->y(), button->mapToGlobal(QPoint(0, button->height())).y()) << "opens below the button";
  EXPECT_EQ(content->findChild<QLabel*>(QStringLiteral("ask-agent-popover-title"))->text(),
            QStringLiteral("Ask your AI agent"));
  AskAgentPanel* panel = content->panel();
  EXPECT_EQ(panel->message(), SetupTasks::agentPrompt(SetupTask::playKey, SetupTasks::PromptApp{"tide-pools", "Tide Pools"}));
  EXPECT_EQ(panel->messageLabel()->text().toStdString(), panel->message());
  EXPECT_EQ(panel->hintLabel()->text().toStdString(), AskAgentPanel::genericHint());
  EXPECT_EQ(panel->copyButton()->objectName(), QStringLiteral("ask-agent-copy-setup-guide-play_key"));
  EXPECT_EQ(panel->copyButton()->property("twKind").toString(), QStringLiteral("primary"));
  saveScreenshot(popover, "kit-ask-agent-popover");

  // The panel's leave action closes the popover, as "Connect Your Agent…" will.
  panel->leave();
  ASSERT_TRUE(pumpUntil([&] { return !button->isOpen(); }));
  button->click();
  EXPECT_TRUE(button->isOpen()) << "opens again";
}

TEST(AskAgentTest, CopyMessageShowsCopiedForTwoSecondsFromTheFirstPress) {
  offscreenApplication();
  ManualScheduler clock;
  AskAgentPanel panel(SetupTask::ascKey, std::nullopt, "settings-credentials", {});
  panel.setCopyScheduler(clock.scheduler());
  CopyButton* copy = panel.copyButton();
  EXPECT_EQ(copy->text(), QStringLiteral("Copy Message"));
  copy->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), SetupTasks::agentPrompt(SetupTask::ascKey, std::nullopt));
  EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
  clock.advance(std::chrono::milliseconds(1000));
  panel.copyMessage();
  clock.advance(std::chrono::milliseconds(999));
  EXPECT_TRUE(copy->showsCopied());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(copy->showsCopied()) << "a second press does not extend the first one's confirmation";
  EXPECT_EQ(copy->text(), QStringLiteral("Copy Message"));
}

TEST(AskAgentTest, TheHookFillsThePanelEachTimeItIsShown) {
  offscreenApplication();
  HookGuard guard;
  int showings = 0;
  AskAgentPanel::installHook([&](AskAgentPanel& panel) {
    ++showings;
    panel.setHint(AskAgentPanel::hintFor("Claude Code"));
    auto* start = new QPushButton(QStringLiteral("Start in Terminal"));
    start->setObjectName(QString::fromStdString(AXID::askAgentTerminal(panel.place(), SetupTasks::rawValue(panel.task()))));
    panel.setAgentButton(start);
  });
  QWidget holder;
  auto* layout = new QVBoxLayout(&holder);
  auto* card = new AskAgentCard(SetupTask::firebase, tidePools(), "guide", "Let your agent wire Firebase",
                                std::string("It runs flutterfire for you."), {}, &holder);
  layout->addWidget(card);
  holder.resize(520, 400);
  holder.show();
  EXPECT_EQ(showings, 1);
  AskAgentPanel* panel = card->panel();
  EXPECT_EQ(panel->hintLabel()->text(),
            QStringLiteral("Paste this into Claude Code. It does the steps for you and tells you exactly when it needs you."));
  auto* start = card->findChild<QPushButton*>(QStringLiteral("ask-agent-terminal-guide-firebase"));
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(start->isVisible());
  EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Let your agent wire Firebase"));
  EXPECT_EQ(card->detailLabel()->text(), QStringLiteral("It runs flutterfire for you."));
  QCoreApplication::processEvents();
  saveScreenshot(&holder, "kit-ask-agent-card");

  holder.hide();
  holder.show();
  EXPECT_EQ(showings, 2) << "a panel shown again detects again";
  EXPECT_EQ(card->findChildren<QPushButton*>(QStringLiteral("ask-agent-terminal-guide-firebase")).size(), 1)
      << "the new agent button replaces the old one";
}

TEST(AskAgentTest, TheAnalyticsEmptyStateCarriesTheAskButtonOnlyWithATarget) {
  offscreenApplication();
  QWidget* with = makeAnalyticsEmptyState("info.circle", "No AdMob in this app", "Wire AdMob first.",
                                          std::optional<AskAgentTarget>(AskAgentTarget{SetupTask::ads, tidePools(),
                                                                                       "analytics-admob", false}));
  auto* ask = dynamic_cast<AskAgentButton*>(with->findChild<QPushButton*>(QStringLiteral("ask-agent-analytics-admob-ads")));
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->text(), QStringLiteral("Ask Your Agent"));
  EXPECT_EQ(ask->property("twKind").toString(), QStringLiteral("secondary"));
  QWidget* without = makeAnalyticsEmptyState("info.circle", "No impressions yet", "Nothing in 30 days.",
                                             std::optional<AskAgentTarget>());
  EXPECT_TRUE(without->findChildren<QPushButton*>().isEmpty());
  with->resize(480, with->sizeHint().height());
  with->show();
  saveScreenshot(with, "kit-analytics-empty-state-ask");
  delete with;
  delete without;
}

}  // namespace
}  // namespace tw::testing
