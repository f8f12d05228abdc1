// The panel model's commands against a real registry: sending the draft, pasting a prompt,
// answering a prompt that is gone, and failures that must not lose what the user typed.
#include <gtest/gtest.h>

#include "tests/Window/Screens/TerminalPanel/TerminalSessionFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using Banner = TerminalSessionModel::Banner;

class TerminalSessionCommandTest : public testing::TerminalSessionTest {
 protected:
  void makeUnstartableRegistry() {
    AgentSessionRegistry::Settings settings;  // no locator: the agent is found nowhere
    settings.kind = AgentKind::claude;
    settings.engine = AgentEngine::terminal;
    registry_ = std::make_shared<AgentSessionRegistry>(std::move(settings));
  }

  bool toasted(const std::string& title) const {
    for (const auto& toast : toasts_->toasts()) {
      if (toast.title == title) return true;
    }
    return false;
  }
};

TEST_F(TerminalSessionCommandTest, ABlankDraftWithoutAttachmentsSendsNothing) {
  makeUnstartableRegistry();
  auto& model = makeModel(AgentEngine::terminal, false);
  model.setDraft("   \n");
  model.sendDraft();
  EXPECT_EQ(model.draft(), "   \n") << "nothing sent, nothing cleared";
  EXPECT_EQ(model.banner(), Banner{}) << "no start was tried";
  EXPECT_TRUE(toasts_->toasts().empty());
}

TEST_F(TerminalSessionCommandTest, ADraftThatCannotBeSentComesBack) {
  struct Case {
    const char* name;
    bool startable;
    const char* toast;
    Banner::Kind banner;
  };
  const Case cases[] = {
      {"agent cannot start", false, "claude could not start", Banner::Kind::error},
      // A terminal session has no message channel: the message is refused, not lost.
      {"session refuses the message", true, "Message not sent", Banner::Kind::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    while (!toasts_->toasts().empty()) toasts_->dismiss(toasts_->toasts().front().id);
    if (registry_) registry_->shutdownAll();
    if (c.startable) {
      makeRegistry("exec cat\n");
    } else {
      makeUnstartableRegistry();
    }
    auto& model = makeModel(AgentEngine::terminal, false);
    model.setDraft("  fix the build ");
    model.setAttachments({"/shots/a.png"});
    model.sendDraft();
    EXPECT_EQ(model.draft(), "") << "the composer clears while sending";
    ASSERT_TRUE(pumpUntil([&] { return toasted(c.toast); }));
    EXPECT_EQ(model.draft(), "  fix the build ");
    EXPECT_EQ(model.attachments(), std::vector<std::string>{"/shots/a.png"});
    EXPECT_EQ(model.banner().kind, c.banner);
  }
}

TEST_F(TerminalSessionCommandTest, APastedPromptStartsTheSessionAndReachesTheTerminal) {
  makeRegistry("echo agent-ready\nexec cat\n");
  auto& model = makeModel();
  model.confirmInject("/review the release notes");
  ASSERT_TRUE(pumpUntil([&] { return viewShows("/review the release notes"); }))
      << "the session was started and the open panel attached";
  ASSERT_TRUE(pumpUntil([&] { return model.status() && model.status()->running; }));
  EXPECT_FALSE(toasted("Prompt not sent"));
}

TEST_F(TerminalSessionCommandTest, APromptForAnAgentThatCannotStartShowsTheErrorBanner) {
  makeUnstartableRegistry();
  auto& model = makeModel(AgentEngine::terminal, false);
  model.confirmInject("/review");
  ASSERT_TRUE(pumpUntil([&] { return toasted("claude spawn failed"); }));
  EXPECT_EQ(model.banner().kind, Banner::Kind::error);
  EXPECT_FALSE(model.banner().text.empty());
}

TEST_F(TerminalSessionCommandTest, AnsweringAPromptThatIsNoLongerWaitingWarns) {
  makeRegistry("exec cat\n");
  auto& model = makeModel(AgentEngine::terminal, false);
  AgentRequest request;
  request.id = "req-1";
  model.respond(request, AgentDecision::allow());
  ASSERT_TRUE(pumpUntil([&] { return toasted("That prompt is no longer waiting"); }));
  EXPECT_EQ(toasts_->toasts().back().tone, ToastCenter::Tone::warn);
}

TEST_F(TerminalSessionCommandTest, AModelSwitchRunsOnceAtATimeAndEndsNotBusy) {
  makeRegistry("exec cat\n");
  auto& model = makeModel(AgentEngine::terminal, false);
  model.switchModel("sonnet");
  EXPECT_TRUE(model.busy());
  model.switchModel("opus");  // ignored while the first runs
  ASSERT_TRUE(pumpUntil([&] { return !model.busy(); }));
  EXPECT_FALSE(toasted("Model switch failed"));
}

}  // namespace
}  // namespace tw
