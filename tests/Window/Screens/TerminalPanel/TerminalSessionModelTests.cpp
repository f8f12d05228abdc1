// The agent panel's session model over a real session registry running a fake agent in a
// pseudo-terminal: attaching, replay, typed input, detaching and reattaching, banners and chip.
#include <cstdio>

#include <gtest/gtest.h>

#include "Tidewell/Bindings/OpenIn.hpp"
#include "tests/Window/Screens/TerminalPanel/TerminalSessionFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using Banner = TerminalSessionModel::Banner;

class TerminalSessionModelTest : public testing::TerminalSessionTest {};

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
  // The ended frame ("killed") and the exited status arrive together; either way it reads stopped.
  ASSERT_TRUE(pumpUntil([&] { return model.banner().kind == Banner::Kind::stopped; }));
  EXPECT_EQ(model.statusLabel(), "exited");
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
  EXPECT_EQ(model.revision(), 5);

  AgentSessionStatus status;
  status.running = true;
  status.engine = AgentEngine::structured;
  ConversationFrame frame;
  frame.kind = ConversationFrame::Kind::status;
  frame.status = status;
  model.applyConversationFrame(frame);
  EXPECT_EQ(model.revision(), 5) << "a status frame is not a transcript change";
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


TEST_F(TerminalSessionModelTest, AHandOffRefusesBeforeEndingAnythingAndOtherwiseResumesInTheTerminal) {
  makeRegistry("exec cat\n");
  auto& model = makeModel(AgentEngine::terminal, false);
  registry_->ensureSession("notes", home_.string(), std::nullopt);
  std::vector<std::string> commands;
  std::optional<std::string> terminal;
  model.findTerminal = [&] { return terminal; };
  model.runInTerminal = [&](const std::string& command, std::function<void(const std::string&)>) {
    commands.push_back(command);
  };
  auto toastCount = [&] { return toasts_->toasts().size(); };
  auto lastToast = [&] { return toasts_->toasts().back(); };

  model.handOffToTerminal();
  ASSERT_EQ(toastCount(), 1u);
  EXPECT_EQ(lastToast().title, "Nothing to hand over yet");
  EXPECT_EQ(lastToast().detail, "Send a first message so claude has a conversation to resume.");

  AgentTranscriptMeta meta;
  meta.sessionID = "abc\nrm -rf ~";
  ConversationFrame frame;
  frame.kind = ConversationFrame::Kind::meta;
  frame.meta = meta;
  model.applyConversationFrame(frame);
  model.handOffToTerminal();
  ASSERT_EQ(toastCount(), 2u);
  EXPECT_EQ(lastToast().title, "Couldn't open Terminal");

  meta.sessionID = "it's-1";
  frame.meta = meta;
  model.applyConversationFrame(frame);
  model.handOffToTerminal();
  ASSERT_TRUE(pumpUntil([&] { return toastCount() == 3u; }));
  EXPECT_EQ(lastToast().title, "Couldn't open Terminal") << "no terminal";
  EXPECT_TRUE(registry_->status("notes")->running) << "the session was left alone";
  EXPECT_TRUE(commands.empty());

  terminal = "/usr/bin/x-terminal-emulator";
  model.handOffToTerminal();
  ASSERT_TRUE(pumpUntil([&] { return !commands.empty() && model.status() && !model.status()->running; }));
  EXPECT_EQ(commands.front(), TerminalSessionModel::handoffCommand(AgentKind::claude, home_.string(), "it's-1"));
  EXPECT_EQ(toastCount(), 3u);
}

TEST_F(TerminalSessionModelTest, TheHandOffTerminalIsTheChosenOneElseTheDebianDefaultElseNone) {
  struct Restore {
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    explicit Restore(std::initializer_list<const char*> names) {
      for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      }
    }
    ~Restore() {
      for (const auto& [name, value] : saved) {
        if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
      }
    }
  } restore{"TERMINAL", "PATH"};
  const auto bin = home_ / "bin";
  testsupport::writeScript(bin / "x-terminal-emulator", "exit 0\n");
  ::setenv("PATH", bin.c_str(), 1);
  ::setenv("TERMINAL", "/opt/kitty/bin/kitty", 1);
  EXPECT_EQ(OpenIn::terminalEmulator(), "/opt/kitty/bin/kitty");
  ::unsetenv("TERMINAL");
  EXPECT_EQ(OpenIn::terminalEmulator(), (bin / "x-terminal-emulator").string());
  ::setenv("PATH", (home_ / "empty").c_str(), 1);
  EXPECT_EQ(OpenIn::terminalEmulator(), std::nullopt);
}

TEST_F(TerminalSessionModelTest, QuotedWordsReadBackUnchangedThroughTheShell) {
  for (const std::string word : {"plain", "/Users/x/My App", "it's", "''", "$(touch x) `y` \\ \"z\""}) {
    const auto script = testsupport::writeScript(home_ / "echo.sh", "printf %s " + TerminalSessionModel::shellQuoted(word) + "\n");
    FILE* pipe = ::popen(script.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[256];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
    ::pclose(pipe);
    EXPECT_EQ(out, word);
  }
  EXPECT_EQ(TerminalSessionModel::handoffCommand(AgentKind::codex, "/a b", "id"), "cd '/a b' && codex resume 'id'");
}

TEST_F(TerminalSessionModelTest, ARestartRunsOnceAtATimeAndReattachesTheOpenPanel) {
  makeRegistry("echo started-$$\nexec cat\n");
  auto& model = makeModel();
  model.attach();
  ASSERT_TRUE(pumpUntil([&] { return viewShows("started-") && !model.connecting(); }));
  model.restart(std::nullopt, false);
  EXPECT_TRUE(model.busy());
  EXPECT_EQ(model.statusLabel(), "starting");
  model.restart(std::nullopt, false);  // ignored while busy
  ASSERT_TRUE(pumpUntil([&] { return !model.busy(); }));
  EXPECT_EQ(model.banner(), Banner{});
  ASSERT_TRUE(model.status());
  EXPECT_TRUE(model.status()->running);
  ASSERT_TRUE(pumpUntil([&] { return viewShows("started-"); }));

  model.kill();
  ASSERT_TRUE(pumpUntil([&] { return model.status() && !model.status()->running; }));
}

}  // namespace
}  // namespace tw
