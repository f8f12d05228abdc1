// The agent panel's header for a conversation: the model menu, a new session, the hand-off to a
// terminal and when each asks first; the prompt sheet; the set-up help under a failed start.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalPanelView.hpp"
#include "tests/Window/Screens/TerminalPanel/TerminalSessionFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using testing::saveScreenshot;
using Kind = TerminalPanelView::PendingStop::Kind;

// A conversation panel over an agent that is not installed: the model stays structured and the
// test plays the session's frames itself.
class TerminalPanelHeaderTest : public testing::TerminalSessionTest {
 protected:
  void TearDown() override {
    panel_.reset();
    TerminalSessionTest::TearDown();
  }

  TerminalPanelView& showConversation(AgentKind kind, bool portfolio = false) {
    AgentSessionRegistry::Settings settings;
    settings.kind = kind;
    settings.engine = AgentEngine::structured;
    registry_ = std::make_shared<AgentSessionRegistry>(std::move(settings));
    model_ = std::make_unique<TerminalSessionModel>(
        TerminalSessionModel::Identity{kind, portfolio ? "__portfolio__" : "notes", portfolio ? "portfolio" : "Notes",
                                       home_.string(), std::nullopt, portfolio},
        registry_, toasts_, AgentEngine::structured);
    TerminalPanelView::Extras extras;
    extras.dataRoot = home_ / "data";
    extras.prompts = SkillPromptSource{{"privacy"}, [](auto&&...) {
                                         return SkillPromptSource::Response{true, "write the policy", {}};
                                       }};
    panel_ = std::make_unique<TerminalPanelView>(*model_, extras);
    panel_->resize(920, 620);
    panel_->show();
    EXPECT_TRUE(pumpUntil([&] { return !model_->connecting(); }));
    return *panel_;
  }

  void play(AgentTranscriptMeta::Phase phase, std::optional<std::string> sessionID = std::nullopt,
            std::vector<AgentModelOption> models = {}, bool running = true) {
    AgentSessionStatus status;
    status.appID = "notes";
    status.running = running;
    status.engine = AgentEngine::structured;
    ConversationFrame frame;
    frame.kind = ConversationFrame::Kind::status;
    frame.status = status;
    model_->applyConversationFrame(frame);
    AgentTranscriptMeta meta;
    meta.phase = phase;
    meta.sessionID = std::move(sessionID);
    meta.models = std::move(models);
    frame.kind = ConversationFrame::Kind::meta;
    frame.meta = meta;
    model_->applyConversationFrame(frame);
  }

  void addItem() {
    AgentTranscript transcript;
    transcript.items = {AgentItem{"a", Instant{}, AgentNotice{AgentNotice::Level::info, "hello"}}};
    model_->applySnapshot(transcript);
  }

  template <class T = QWidget>
  T* child(const char* name) const {
    return panel_->findChild<T*>(QString::fromLatin1(name));
  }
  QAction* action(const char* name) const { return panel_->findChild<QAction*>(QString::fromLatin1(name)); }

  // Whatever the request did, a dialog it opened is dismissed again.
  std::optional<std::string> askedTitle() {
    if (!panel_->confirmation()) return std::nullopt;
    const std::string title = panel_->confirmation()->windowTitle().toStdString();
    panel_->confirmation()->cancelButton()->click();
    pumpUntil([&] { return panel_->confirmation() == nullptr; });
    return title;
  }

  std::unique_ptr<TerminalPanelView> panel_;
};

TEST_F(TerminalPanelHeaderTest, AConversationShowsItsOwnControlsIconOnlyButTheModelMenu) {
  auto& panel = showConversation(AgentKind::claude);
  auto* restart = child<QToolButton>("terminal-restart");
  EXPECT_EQ(restart->text(), "New session");
  EXPECT_EQ(restart->toolButtonStyle(), Qt::ToolButtonIconOnly);
  EXPECT_EQ(restart->menu(), nullptr);
  EXPECT_TRUE(child<QPushButton>("terminal-kill")->text().isEmpty());
  EXPECT_EQ(child<QPushButton>("terminal-kill")->accessibleName(), "Kill");
  auto* modelMenu = child<QToolButton>("conversation-model");
  EXPECT_TRUE(modelMenu->isVisible());
  EXPECT_EQ(modelMenu->text(), "Default model");
  EXPECT_EQ(modelMenu->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  EXPECT_EQ(modelMenu->toolTip(), "Switch the model — the conversation continues");
  ASSERT_NE(action("conversation-model-loading"), nullptr);
  EXPECT_EQ(action("conversation-model-loading")->text(), "Models load when the session connects");
  EXPECT_FALSE(action("conversation-model-loading")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("conversation-open-in-terminal")->isEnabled()) << "no conversation id yet";

  play(AgentTranscriptMeta::Phase::idle, "conv-1",
       {{"default", "Default", true}, {"claude-opus-4", "Opus 4", false}});
  EXPECT_EQ(action("conversation-model-loading"), nullptr);
  ASSERT_NE(action("conversation-model-option-claude-opus-4"), nullptr);
  EXPECT_EQ(action("conversation-model-option-claude-opus-4")->text(), "Opus 4");
  EXPECT_TRUE(child<QPushButton>("conversation-open-in-terminal")->isEnabled());
  QCoreApplication::processEvents();  // the header lays out the new status first
  saveScreenshot(&panel, "terminal-conversation-header");

  // Claude switches in place, without asking.
  action("conversation-model-option-default")->trigger();
  EXPECT_FALSE(askedTitle().has_value());
  EXPECT_TRUE(model_->busy());
  EXPECT_FALSE(restart->isEnabled());
  EXPECT_FALSE(modelMenu->isEnabled());
  EXPECT_FALSE(child<QPushButton>("conversation-open-in-terminal")->isEnabled());
  EXPECT_TRUE(panel.dotPulsing());
  ASSERT_TRUE(pumpUntil([&] { return !model_->busy(); }));
  EXPECT_FALSE(panel.dotPulsing());
  EXPECT_EQ(panel.dotOpacity(), 1.0);

  // Under Reduce Motion the busy dot dims without pulsing.
  ControlEnvironment::setReduceMotion(&panel, true);
  action("conversation-model-option-claude-opus-4")->trigger();
  ASSERT_TRUE(model_->busy());
  EXPECT_FALSE(panel.dotPulsing());
  EXPECT_EQ(panel.dotOpacity(), 0.45);
  ASSERT_TRUE(pumpUntil([&] { return !model_->busy(); }));
}

TEST_F(TerminalPanelHeaderTest, AConversationAsksBeforeStoppingOnlyWhileItWorksOrHasRows) {
  showConversation(AgentKind::codex);
  EXPECT_EQ(child<QToolButton>("conversation-model")->toolTip(),
            "Restart with another model (the conversation starts over)");
  struct Case {
    const char* what;
    AgentTranscriptMeta::Phase phase;
    bool rows;
    Kind stop;
    std::optional<std::string> title;
  };
  const std::vector<Case> cases = {
      {"idle, empty: new session", AgentTranscriptMeta::Phase::idle, false, Kind::restart, std::nullopt},
      {"idle with rows: new session", AgentTranscriptMeta::Phase::idle, true, Kind::restart,
       "Start a new codex conversation?"},
      {"working: kill", AgentTranscriptMeta::Phase::working, false, Kind::kill, "Kill the codex session?"},
      {"idle: kill", AgentTranscriptMeta::Phase::idle, true, Kind::kill, std::nullopt},
      {"working: hand-off", AgentTranscriptMeta::Phase::working, false, Kind::handOff,
       "Hand this conversation to Terminal?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_->applySnapshot({});
    if (c.rows) addItem();
    play(c.phase, "conv-1", {{"gpt-5", "GPT-5", false}});
    ASSERT_TRUE(pumpUntil([&] { return !model_->busy(); }));
    if (c.stop == Kind::handOff) {
      child<QPushButton>("conversation-open-in-terminal")->click();
    } else if (c.stop == Kind::kill) {
      child<QPushButton>("terminal-kill")->click();
    } else {
      child<QToolButton>("terminal-restart")->click();
    }
    EXPECT_EQ(askedTitle(), c.title);
    ASSERT_TRUE(pumpUntil([&] { return !model_->busy(); }));
  }

  // A Codex model choice starts over: it asks once the conversation has rows.
  addItem();
  play(AgentTranscriptMeta::Phase::idle, "conv-1", {{"gpt-5", "GPT-5", false}});
  action("conversation-model-option-gpt-5")->trigger();
  ASSERT_NE(panel_->confirmation(), nullptr);
  EXPECT_EQ(panel_->pendingStop(), (TerminalPanelView::PendingStop{Kind::restart, std::string("gpt-5"), false}));
  EXPECT_EQ(askedTitle(), "Start a new codex conversation?");
}

TEST_F(TerminalPanelHeaderTest, InjectPromptOpensTheSheetThatTypesIntoTheSession) {
  showConversation(AgentKind::claude);
  auto* inject = child<QPushButton>("terminal-inject");
  ASSERT_TRUE(inject->isEnabled());
  inject->click();
  EXPECT_TRUE(model_->showPromptModal());
  ASSERT_NE(panel_->promptSheet(), nullptr);
  EXPECT_TRUE(pumpUntil([&] { return panel_->promptSheet()->isVisible(); }));
  panel_->promptSheet()->reject();
  ASSERT_TRUE(pumpUntil([&] { return panel_->promptSheet() == nullptr; }));
  EXPECT_FALSE(model_->showPromptModal()) << "closing the sheet clears the model's flag";

  // The model opens it as well.
  model_->setShowPromptModal(true);
  ASSERT_NE(panel_->promptSheet(), nullptr);
  model_->setShowPromptModal(false);
  EXPECT_EQ(panel_->promptSheet(), nullptr);
}

TEST_F(TerminalPanelHeaderTest, ThePortfolioSessionHasNoPromptTemplates) {
  showConversation(AgentKind::claude, true);
  auto* inject = child<QPushButton>("terminal-inject");
  EXPECT_FALSE(inject->isEnabled());
  EXPECT_EQ(inject->toolTip(),
            "Prompt templates need an app project — type directly into the portfolio session instead");
}

TEST_F(TerminalPanelHeaderTest, AMissingAgentOffersItsInstallationGuideBesideRetry) {
  AgentSessionRegistry::Settings settings;
  settings.kind = AgentKind::codex;
  settings.engine = AgentEngine::terminal;
  registry_ = std::make_shared<AgentSessionRegistry>(std::move(settings));
  model_ = std::make_unique<TerminalSessionModel>(
      TerminalSessionModel::Identity{AgentKind::codex, "notes", "Notes", home_.string(), std::nullopt, false}, registry_,
      toasts_, AgentEngine::terminal);
  panel_ = std::make_unique<TerminalPanelView>(*model_, TerminalPanelView::Extras{home_ / "data", std::nullopt});
  panel_->resize(920, 620);
  panel_->show();
  ASSERT_TRUE(pumpUntil([&] { return child("terminal-error") && child("terminal-error")->isVisible(); }));
  auto* guide = child<QPushButton>("conversation-install-agent");
  ASSERT_NE(guide, nullptr);
  EXPECT_TRUE(guide->isVisible());
  EXPECT_TRUE(child<QPushButton>("terminal-retry")->isVisible());
  EXPECT_EQ(child<QToolButton>("terminal-restart")->menu(), nullptr) << "a Codex terminal restarts plainly";
  EXPECT_FALSE(child("conversation-model")->isVisible());
  EXPECT_TRUE(pumpUntil([&] { return child("terminal-error")->graphicsEffect() == nullptr; }));
  saveScreenshot(panel_.get(), "terminal-error-setup-help");
}

}  // namespace
}  // namespace tw
