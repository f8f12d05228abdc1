// The agent panel's session model over a real session registry running a fake agent in a
// pseudo-terminal: attaching, replay, typed input, detaching and reattaching, banners and chip.
#include <gtest/gtest.h>

#include "TWExecution/AgentSessionRegistry.hpp"
#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalSessionModel.hpp"
#include "tests/Window/WindowFixture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using Banner = TerminalSessionModel::Banner;

class TerminalSessionModelTest : public testing::WindowTest {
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

TEST_F(TerminalSessionModelTest, AttachStreamsTypedInputGoesBackAndAReattachReplaysTheScrollback) {
  makeRegistry("echo agent-ready\nexec cat\n");
  auto& model = makeModel();
  model.attach();
  EXPECT_TRUE(model.connecting());
  ASSERT_TRUE(pumpUntil([&] { return viewShows("agent-ready") && !model.connecting(); }));
  EXPECT_EQ(model.statusLabel(), "running");
  EXPECT_EQ(model.statusTone(), Theme::Tone::positive);
  EXPECT_EQ(model.banner(), Banner{});

  model.attach();  // already streaming: nothing new starts
  model.sendBytes("first ");
  model.sendBytes("second\r");
  ASSERT_TRUE(pumpUntil([&] { return viewShows("first second"); })) << "written in order";

  model.detach();
  EXPECT_TRUE(model.suspended());
  EXPECT_FALSE(model.streaming());
  model.sendBytes("dropped\r");
  ASSERT_TRUE(registry_->status("notes"));
  EXPECT_TRUE(registry_->status("notes")->running) << "closing the panel leaves the session running";

  view_->reset();
  EXPECT_FALSE(viewShows("agent-ready"));
  model.attach();
  ASSERT_TRUE(pumpUntil([&] { return viewShows("agent-ready") && viewShows("first second") && !model.connecting(); }));
  EXPECT_FALSE(viewShows("dropped"));

  registry_->kill("notes");
  ASSERT_TRUE(pumpUntil([&] { return model.banner().kind == Banner::Kind::stopped; }));
  EXPECT_EQ(model.banner().text, "killed");
}

TEST_F(TerminalSessionModelTest, AnAgentThatCannotStartShowsTheErrorAndTheNextAttachTriesAgain) {
  AgentSessionRegistry::Settings settings;  // no locator: the agent is found nowhere
  settings.kind = AgentKind::claude;
  settings.engine = AgentEngine::terminal;
  registry_ = std::make_shared<AgentSessionRegistry>(std::move(settings));
  auto& model = makeModel();
  model.attach();
  ASSERT_TRUE(pumpUntil([&] { return model.banner().kind == Banner::Kind::error; }));
  EXPECT_FALSE(model.connecting());
  EXPECT_FALSE(model.streaming());
  EXPECT_EQ(model.statusLabel(), "error");
  EXPECT_EQ(model.statusTone(), Theme::Tone::critical);
  model.setBusy(true);
  EXPECT_EQ(model.statusLabel(), "starting") << "busy wins over the error";
  EXPECT_EQ(model.statusTone(), Theme::Tone::caution);
}

TEST_F(TerminalSessionModelTest, FramesSetTheBannerAndTheChip) {
  makeRegistry("exec cat\n");
  auto& model = makeModel(AgentEngine::terminal, false);
  EXPECT_EQ(model.statusLabel(), "idle");
  AgentSessionStatus status;
  status.appID = "notes";
  status.running = false;
  model.applyTerminalFrame(TerminalFrame::withStatus(status));
  EXPECT_EQ(model.statusLabel(), "idle") << "not running and no exit code";
  EXPECT_EQ(model.banner(), Banner{});
  status.exitCode = 0;
  model.applyTerminalFrame(TerminalFrame::withStatus(status));
  EXPECT_EQ(model.banner(), (Banner{Banner::Kind::stopped, "exited (0)"}));
  EXPECT_EQ(model.statusLabel(), "exited");

  int changes = 0;
  QObject::connect(&model, &TerminalSessionModel::changed, [&] { ++changes; });
  model.applyTerminalFrame(TerminalFrame::output(""));
  model.applyTerminalFrame(TerminalFrame::ended("killed"));
  model.applyTerminalFrame(TerminalFrame::ended("killed"));
  EXPECT_EQ(changes, 1) << "an equal banner notifies nobody";
  status.running = true;
  model.applyTerminalFrame(TerminalFrame::withStatus(status));
  EXPECT_EQ(model.banner(), Banner{});
  EXPECT_EQ(model.statusLabel(), "running");

  EXPECT_EQ(model.commandLabel(), "claude");
  TerminalSessionModel codex({AgentKind::codex, "notes", "Notes", home_.string(), std::nullopt, false}, registry_,
                             toasts_, AgentEngine::terminal);
  EXPECT_EQ(codex.commandLabel(), "codex --yolo");
  codex.setEngine(AgentEngine::structured);
  EXPECT_EQ(codex.commandLabel(), "codex");
  codex.sendBytes("never attached");  // dropped, no failure
}

TEST_F(TerminalSessionModelTest, TranscriptFramesFoldIntoRowsByIdAndTheChipFollowsThePhase) {
  makeRegistry("exec cat\n");
  auto& model = makeModel(AgentEngine::structured, false);
  auto item = [](const std::string& id, const std::string& text) {
    return AgentItem{id, Instant{}, AgentNotice{AgentNotice::Level::info, text}};
  };
  AgentTranscript transcript;
  transcript.items = {item("a", "1"), item("b", "2"), item("a", "3")};
  model.applySnapshot(transcript);
  EXPECT_EQ(model.revision(), 1);
  ConversationFrame upsert;
  upsert.kind = ConversationFrame::Kind::upsert;
  upsert.item = item("a", "4");
  model.applyConversationFrame(upsert);
  ASSERT_EQ(model.items().size(), 3u);
  EXPECT_EQ(model.items()[2], item("a", "4")) << "the later position of a duplicated id is the indexed one";
  EXPECT_EQ(model.items()[0], item("a", "1"));

  // A stale entry (the snapshot shrank) appends and re-points.
  transcript.items = {item("b", "2")};
  model.applySnapshot(transcript);
  upsert.item = item("c", "5");
  model.applyConversationFrame(upsert);
  upsert.item = item("c", "6");
  model.applyConversationFrame(upsert);
  ASSERT_EQ(model.items().size(), 2u);
  EXPECT_EQ(model.items()[1], item("c", "6"));
  EXPECT_EQ(model.revision(), 4);

  AgentSessionStatus status;
  status.running = true;
  status.engine = AgentEngine::structured;
  ConversationFrame frame;
  frame.kind = ConversationFrame::Kind::status;
  frame.status = status;
  model.applyConversationFrame(frame);
  EXPECT_EQ(model.revision(), 4) << "a status frame is not a transcript change";
  AgentTranscriptMeta meta;
  meta.phase = AgentTranscriptMeta::Phase::idle;
  frame.kind = ConversationFrame::Kind::meta;
  frame.meta = meta;
  model.applyConversationFrame(frame);
  EXPECT_EQ(model.statusLabel(), "ready");
  meta.requests.push_back(AgentRequest{});
  frame.meta = meta;
  model.applyConversationFrame(frame);
  EXPECT_EQ(model.statusLabel(), "waiting for you");
  EXPECT_EQ(model.statusTone(), Theme::Tone::accent);
}

}  // namespace
}  // namespace tw
