// The agent panel windows: one per agent kind and app, drafts kept across a close, an app's
// panels and sessions forgotten with it, frames kept per kind and app, the floating level.
#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Platform/UserDefaults.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/ReviewInboxBatchModel.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalPanelController.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalPanelManager.hpp"
#include "tests/Window/Screens/TerminalPanel/TerminalSessionFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using testing::saveScreenshot;
using Draft = TerminalPanels::Draft;

class TerminalPanelManagerTest : public testing::TerminalSessionTest {
 protected:
  void TearDown() override {
    manager_.reset();
    if (codex_) codex_->shutdownAll();
    codex_.reset();
    TerminalSessionTest::TearDown();
  }

  TerminalPanelManager& makeManager(AgentEngine preferred = AgentEngine::terminal) {
    makeRegistry("echo ready\nexec cat\n");
    AgentSessionRegistry::Settings settings;
    settings.kind = AgentKind::codex;
    settings.engine = AgentEngine::terminal;
    settings.terminateGrace = 1;
    settings.diagnosticsDir = home_ / "logs";
    settings.argvOverride = [](const std::optional<std::string>&) {
      return std::pair<std::string, std::vector<std::string>>{"/bin/cat", {}};
    };
    codex_ = std::make_shared<AgentSessionRegistry>(std::move(settings));
    TerminalPanels::Inputs inputs;
    inputs.claudeRegistry = registry_;
    inputs.codexRegistry = codex_;
    inputs.toasts = toasts_;
    inputs.main = queue_;
    inputs.preferredEngine = preferred;
    inputs.dataRoot = home_ / "data";
    inputs.defaults = defaults_.get();
    manager_ = std::make_unique<TerminalPanelManager>(std::move(inputs));
    return *manager_;
  }

  TerminalSessionModel& openPanel(AgentKind kind, const std::string& app, const std::string& name = "Notes") {
    return manager_->openSession(kind, app, name, home_, std::string("com.example.notes"), false);
  }

  std::unique_ptr<TerminalPanelManager> manager_;
  std::shared_ptr<AgentSessionRegistry> codex_;
};

TEST_F(TerminalPanelManagerTest, OnePanelPerKindAndAppAndAnOpenOneIsReusedAsItWas) {
  auto& manager = makeManager();
  auto& claude = openPanel(AgentKind::claude, "notes");
  auto* window = manager.controller("claude:notes");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "claude · Notes");
  EXPECT_EQ(claude.engine(), AgentEngine::terminal) << "new panels take the preferred engine";
  EXPECT_GE(window->width(), TerminalPanelController::minimumWidth);

  auto& again = manager.openSession(AgentKind::claude, "notes", "Other", home_ / "elsewhere", std::nullopt, true);
  EXPECT_EQ(&again, &claude);
  EXPECT_EQ(again.identity().displayName, "Notes");
  EXPECT_EQ(again.identity().cwd, home_.string());
  EXPECT_EQ(again.identity().pkg, "com.example.notes");
  EXPECT_FALSE(again.identity().isPortfolio);
  EXPECT_EQ(manager.openCount(), 1u);

  auto& codex = openPanel(AgentKind::codex, "notes");
  EXPECT_NE(&codex, &claude);
  EXPECT_EQ(manager.openCount(), 2u);
  EXPECT_EQ(manager.controller("codex:notes")->frameKey(), "TerminalPanel.codex.notes");
  EXPECT_EQ(window->frameKey(), "TerminalPanel.claude.notes");
  ASSERT_TRUE(pumpUntil([&] { return shows(*claude.terminalView(), "ready"); }));
  // Typing goes to the terminal at once.
  EXPECT_EQ(window->focusWidget(), claude.terminalView());
  saveScreenshot(window, "terminal-panel-window");
}

TEST_F(TerminalPanelManagerTest, ANonEmptyDraftWaitsForTheSamePanelToOpenAgain) {
  auto& manager = makeManager();
  struct Case {
    const char* how;
    Draft draft;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"close button", {"fix the build", {"/tmp/a.png"}}, true},
      {"close button", {"", {}}, false},
      {"closePanel", {"   ", {}}, true},
      {"closePanel", {"", {"/tmp/b.png"}}, true},
      {"closeAllPanels", {"one more", {}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " '" + c.draft.text + "'");
    auto& model = openPanel(AgentKind::claude, "notes");
    model.setDraft(c.draft.text);
    model.setAttachments(c.draft.attachments);
    const std::string how = c.how;
    if (how == "close button") {
      manager.controller("claude:notes")->close();
      ASSERT_TRUE(pumpUntil([&] { return manager.openCount() == 0; })) << "the manager hears of it a turn later";
    } else if (how == "closePanel") {
      manager.closePanel(AgentKind::claude, "notes");
    } else {
      openPanel(AgentKind::codex, "notes");
      manager.closeAllPanels();
    }
    EXPECT_EQ(manager.openCount(), 0u);
    EXPECT_EQ(manager.savedDraft("claude:notes").has_value(), c.kept);
    EXPECT_FALSE(manager.savedDraft("codex:notes").has_value()) << "an empty draft is not kept";

    auto& reopened = openPanel(AgentKind::claude, "notes");
    EXPECT_NE(&reopened, &model);
    EXPECT_EQ(reopened.draft(), c.kept ? c.draft.text : "");
    EXPECT_EQ(reopened.attachments(), c.kept ? c.draft.attachments : std::vector<std::string>{});
    EXPECT_FALSE(manager.savedDraft("claude:notes").has_value()) << "opening takes the draft";
    manager.closeAllPanels();
    manager.takeSavedDraft("claude:notes");
  }
}

TEST_F(TerminalPanelManagerTest, APromptHandedToAPanelReachesItsSession) {
  auto& manager = makeManager();
  manager.showPanelAndInject({AgentKind::claude, "notes", "Notes", home_, std::nullopt, false}, "/kel-flutter-init");
  auto* panel = manager.controller("claude:notes");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(pumpUntil([&] { return shows(*panel->model().terminalView(), "/kel-flutter-init"); }))
      << "the agent (cat) echoes what it was given";
}

TEST_F(TerminalPanelManagerTest, ClosingFromTheManagerSavesTheDraftOnceAndLeavesTheSessionRunning) {
  auto& manager = makeManager();
  auto& model = openPanel(AgentKind::claude, "notes");
  ASSERT_TRUE(pumpUntil([&] { return model.status() && model.status()->running; }));
  model.setDraft("first");
  manager.closePanel(AgentKind::claude, "notes");
  manager.setSavedDraft("claude:notes", {"edited since", {}});
  QTest::qWait(20);  // the window's own close report runs a turn later and must change nothing
  EXPECT_EQ(manager.savedDraft("claude:notes"), (Draft{"edited since", {}}));
  EXPECT_TRUE(registry_->status("notes")->running) << "closing a panel leaves its agent running";

  manager.closePanel(AgentKind::codex, "notes");  // none open: nothing happens
  EXPECT_EQ(manager.savedDraft("claude:notes"), (Draft{"edited since", {}}));
}

TEST_F(TerminalPanelManagerTest, ForgettingAnAppClosesItsPanelsDropsItsDraftsAndEndsItsSessions) {
  auto& manager = makeManager();
  manager.setSavedDraft("claude:notes", {"kept for later", {}});
  manager.setSavedDraft("claude:other", {"another app", {}});
  auto& codex = openPanel(AgentKind::codex, "notes");
  ASSERT_TRUE(pumpUntil([&] { return codex.status() && codex.status()->running; }));
  codex.setDraft("not to be kept");

  manager.forgetApp("notes");
  EXPECT_EQ(manager.openCount(), 0u);
  QTest::qWait(20);
  EXPECT_FALSE(manager.savedDraft("codex:notes").has_value());
  EXPECT_FALSE(manager.savedDraft("claude:notes").has_value());
  EXPECT_TRUE(manager.savedDraft("claude:other").has_value());
  EXPECT_TRUE(pumpUntil([&] { return !codex_->status("notes").has_value(); }));
}

TEST_F(TerminalPanelManagerTest, EachKindAndAppKeepsItsOwnFrame) {
  auto& manager = makeManager();
  openPanel(AgentKind::claude, "notes");
  manager.controller("claude:notes")->resize(700, 500);
  openPanel(AgentKind::codex, "notes");
  manager.controller("codex:notes")->resize(600, 400);
  manager.closeAllPanels();
  EXPECT_TRUE(defaults_->string("TerminalPanel.claude.notes").has_value());
  EXPECT_TRUE(defaults_->string("TerminalPanel.codex.notes").has_value());

  openPanel(AgentKind::claude, "notes");
  openPanel(AgentKind::codex, "notes");
  EXPECT_EQ(manager.controller("claude:notes")->size(), QSize(700, 500));
  EXPECT_EQ(manager.controller("codex:notes")->size(), QSize(600, 400));
}

TEST_F(TerminalPanelManagerTest, APanelFloatsOnlyWhileTheApplicationIsActive) {
  auto& manager = makeManager();
  openPanel(AgentKind::claude, "notes");
  auto* panel = manager.controller("claude:notes");
  EXPECT_EQ(panel->floating(), QGuiApplication::applicationState() == Qt::ApplicationActive);
  panel->applicationActivated(false);
  EXPECT_FALSE(panel->floating());
  EXPECT_FALSE(panel->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  panel->applicationActivated(true);
  EXPECT_TRUE(panel->floating());
  EXPECT_TRUE(panel->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(panel->isVisible()) << "changing the level keeps the window shown";
}

// The window's container shows real panels: the batch drafting's "Open panel" opens the
// configured agent's panel of the app.
TEST_F(TerminalPanelManagerTest, TheWindowsContainerOpensPanelsForItsScreens) {
  WindowTest::open(false);
  EXPECT_EQ(TerminalPanelManager::of(*services_), nullptr) << "headless panels until the window installs its own";
  TerminalPanelManager::install(*services_, defaults_.get());
  auto* manager = TerminalPanelManager::of(*services_);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->preferredEngine(), AgentEngine::structured);
  auto deps = ReviewInboxBatchModel::liveDeps(services_, {}, {});
  deps.openPanel("notes", home_);
  auto* panel = manager->controller("claude:notes");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->model().identity().cwd, home_.string());
  EXPECT_EQ(panel->windowHandle()->transientParent(), window_->windowHandle()) << "it floats beside the main window";
}

TEST_F(TerminalPanelManagerTest, ThePortfolioHeaderOpensThePortfolioWidePanel) {
  std::filesystem::create_directories(home_ / "apps");
  writeFile(root_ / "config.json", "{\"portfolioRoots\": [{\"path\": \"" + (home_ / "apps").string() + "\"}]}");
  WindowTest::open();
  TerminalPanelManager::install(*services_, defaults_.get());
  auto* button = find<QAbstractButton>("header-portfolio-agent");
  ASSERT_NE(button, nullptr);
  button->click();
  auto* panel = TerminalPanelManager::of(*services_)->controller("claude:__portfolio__");
  ASSERT_NE(panel, nullptr);
  const auto& identity = panel->model().identity();
  EXPECT_TRUE(identity.isPortfolio);
  EXPECT_EQ(identity.displayName, "portfolio");
  EXPECT_EQ(identity.cwd, TWConfig::canonicalPath((home_ / "apps").string()));
  EXPECT_EQ(identity.pkg, std::nullopt);
  EXPECT_EQ(panel->frameKey(), "TerminalPanel.claude.__portfolio__");
}

TEST(TerminalPanelsEngine, OnlyTheWordTerminalSelectsTheTerminalEngine) {
  const std::vector<std::pair<std::optional<std::string>, AgentEngine>> cases = {
      {"terminal", AgentEngine::terminal},
      {"structured", AgentEngine::structured},
      {"Terminal", AgentEngine::structured},
      {"", AgentEngine::structured},
      {std::nullopt, AgentEngine::structured},
  };
  for (const auto& [value, engine] : cases) EXPECT_EQ(TerminalPanels::engineFromDefault(value), engine) << value.value_or("none");
}

}  // namespace
}  // namespace tw
