// An agent panel's model over a real session registry that runs a fake agent script in a
// pseudo-terminal, with an emulator view to show it.
#pragma once
#include <memory>
#include <string>

#include "TWExecution/AgentSessionRegistry.hpp"
#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalSessionModel.hpp"
#include "tests/Window/WindowFixture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::testing {

using Banner = TerminalSessionModel::Banner;

class TerminalSessionTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    testing::offscreenApplication();
  }
  void TearDown() override {
    model_.reset();
    view_.reset();
    if (registry_) registry_->shutdownAll();
    registry_.reset();
    WindowTest::TearDown();
  }

  void makeRegistry(const std::string& script) {
    const auto agent = testsupport::writeScript(home_ / "agent.sh", script);
    AgentSessionRegistry::Settings settings;
    settings.kind = AgentKind::claude;
    settings.engine = AgentEngine::terminal;
    settings.terminateGrace = 1;
    settings.diagnosticsDir = home_ / "logs";
    settings.argvOverride = [path = agent.string()](const std::optional<std::string>&) {
      return std::pair<std::string, std::vector<std::string>>{path, {}};
    };
    registry_ = std::make_shared<AgentSessionRegistry>(std::move(settings));
  }

  TerminalSessionModel& makeModel(AgentEngine engine = AgentEngine::terminal, bool withView = true) {
    model_ = std::make_unique<TerminalSessionModel>(
        TerminalSessionModel::Identity{AgentKind::claude, "notes", "Notes", home_.string(), std::nullopt, false},
        registry_, toasts_, engine);
    if (withView) {
      view_ = std::make_unique<LiveFollowingTerminalView>();
      view_->resize(640, 360);
      view_->show();
      model_->setTerminalView(view_.get());
    }
    return *model_;
  }

  static bool shows(const TerminalEmulatorWidget& view, const QString& text) {
    for (int row = 0; row < view.rows(); ++row) {
      if (view.screenLineText(row).contains(text)) return true;
    }
    for (int line = 0; line < view.scrollbackCount(); ++line) {
      if (view.scrollbackLineText(line).contains(text)) return true;
    }
    return false;
  }

  bool viewShows(const QString& text) const {
    for (int row = 0; row < view_->rows(); ++row) {
      if (view_->screenLineText(row).contains(text)) return true;
    }
    for (int line = 0; line < view_->scrollbackCount(); ++line) {
      if (view_->scrollbackLineText(line).contains(text)) return true;
    }
    return false;
  }

  std::shared_ptr<AgentSessionRegistry> registry_;
  std::unique_ptr<LiveFollowingTerminalView> view_;
  std::unique_ptr<TerminalSessionModel> model_;
};

}  // namespace tw::testing
