#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "TWCore/JSONValue.hpp"
#include "TWExecution/AgentSessionRegistry.hpp"
#include "TWExecution/LineFramer.hpp"
#include "tests/TWExecution/TestSupport.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;

// Reads a terminal stream until its collected output holds a text (or the stream goes quiet).
struct TerminalWatcher {
  explicit TerminalWatcher(AgentSessionRegistry::TerminalSubscription subscribed)
      : subscription(std::move(subscribed)), output(subscription.replay) {}
  AgentSessionRegistry::TerminalSubscription subscription;
  std::string output;
  std::vector<TerminalFrame> others;

  bool waitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (output.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      auto frame = subscription.frames.receiveFor(200ms);
      if (!frame) continue;
      if (frame->kind == TerminalFrame::Kind::output)
        output += frame->bytes;
      else
        others.push_back(*frame);
    }
    return true;
  }
  std::optional<TerminalFrame> nextOther(TerminalFrame::Kind kind) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (auto it = others.begin(); it != others.end(); ++it)
        if (it->kind == kind) {
          auto found = *it;
          others.erase(it);
          return found;
        }
      auto frame = subscription.frames.receiveFor(200ms);
      if (!frame) continue;
      if (frame->kind == TerminalFrame::Kind::output)
        output += frame->bytes;
      else
        others.push_back(*frame);
    }
    return std::nullopt;
  }
};

bool eventually(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Gone, or a zombie nobody has reaped yet.
bool processGone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  auto stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

struct RegistryFixture : ::testing::Test {
  test::TempDir dir;
  std::filesystem::path agent;

  std::unique_ptr<AgentSessionRegistry> makeRegistry(AgentEngine engine, const std::string& script,
                                                     AgentSessionRegistry::ProtocolFactory factory = {},
                                                     std::size_t subscriberQueueLimit = 4096) {
    agent = test::writeScript(dir / "agent.sh", script);
    AgentSessionRegistry::Settings settings;
    settings.kind = AgentKind::claude;
    settings.engine = engine;
    settings.terminateGrace = 1;
    settings.diagnosticsDir = dir / "logs";
    std::string path = agent.string();
    settings.argvOverride = [path](const std::optional<std::string>&) {
      return std::pair<std::string, std::vector<std::string>>{path, {}};
    };
    settings.protocolFactory = std::move(factory);
    settings.subscriberQueueLimit = subscriberQueueLimit;
    return std::make_unique<AgentSessionRegistry>(std::move(settings));
  }
};

TEST_F(RegistryFixture, TerminalSessionRunsInItsOwnControllingTerminal) {
  // A descriptor the child must not inherit.
  int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  auto registry = makeRegistry(AgentEngine::terminal,
                               "echo \"CWD:$(pwd)\"\n"
                               "[ -e /proc/$$/fd/" + std::to_string(leaked) + " ] && echo LEAKED\n"
                               "[ \"$(readlink /proc/$$/fd/0)\" = \"$(readlink /proc/$$/fd/2)\" ] && echo SAME-TTY\n"
                               "(exec 3</dev/tty) && echo CTTY-OK\n"
                               "echo \"SIZE:$(stty size)\"\n"
                               "echo \"KIND:$TW_SESSION_KIND APP:$TW_SESSION_APP\"\n"
                               "trap 'echo \"WINCH:$(stty size)\"; touch winched' WINCH\n"
                               "echo READY\n"
                               "while [ ! -e winched ]; do sleep 0.05; done\n"
                               "while read line; do echo \"GOT:$line\"; done\n");
  std::filesystem::create_directories(dir / "project");
  registry->resize("app", 30, 100);  // no slot yet: nothing happens
  auto status = registry->ensureSession("app", (dir / "project").string(), std::nullopt);
  ::close(leaked);
  EXPECT_TRUE(status.running);
  EXPECT_EQ(status.engine, AgentEngine::terminal);
  TerminalWatcher watcher(*registry->subscribe("app"));
  ASSERT_TRUE(watcher.waitFor("READY")) << watcher.output;
  EXPECT_NE(watcher.output.find("CWD:" + (dir / "project").string()), std::string::npos);
  EXPECT_EQ(watcher.output.find("LEAKED"), std::string::npos);
  EXPECT_NE(watcher.output.find("SAME-TTY"), std::string::npos);
  EXPECT_NE(watcher.output.find("CTTY-OK"), std::string::npos);
  EXPECT_NE(watcher.output.find("SIZE:24 80"), std::string::npos);
  EXPECT_NE(watcher.output.find("KIND:claude APP:app"), std::string::npos);

  registry->resize("app", 30, 100);
  EXPECT_GT(registry->write("app", "ping\n"), 0u);
  EXPECT_TRUE(watcher.waitFor("WINCH:30 100")) << watcher.output;
  EXPECT_TRUE(watcher.waitFor("GOT:ping")) << watcher.output;
  EXPECT_EQ(registry->status("app")->rows, 30);
}

TEST_F(RegistryFixture, ExitCodesAndKillEndTheWholeProcessGroup) {
  auto registry = makeRegistry(AgentEngine::terminal,
                               "if [ -e \"" + (dir / "exit3").string() + "\" ]; then exit 3; fi\n"
                               "trap '' TERM\n"
                               "sleep 1000 &\n"
                               "echo $! > \"" + (dir / "grandchild").string() + "\"\n"
                               "echo READY\n"
                               "while :; do sleep 0.1; done\n");
  registry->ensureSession("app", dir.path().string(), std::nullopt);
  TerminalWatcher watcher(*registry->subscribe("app"));
  ASSERT_TRUE(watcher.waitFor("READY"));
  ASSERT_TRUE(eventually([&] { return !test::readFile(dir / "grandchild").empty(); }));
  pid_t grandchild = std::stoi(test::readFile(dir / "grandchild"));

  // The script ignores SIGTERM: SIGKILL follows after the grace.
  registry->kill("app");
  auto status = registry->status("app");
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->running);
  EXPECT_EQ(status->exitCode, -9);
  auto ended = watcher.nextOther(TerminalFrame::Kind::ended);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->reason, "killed");
  EXPECT_TRUE(eventually([&] { return processGone(grandchild); }));

  test::writeFile(dir / "exit3", "");
  registry->ensureSession("app", dir.path().string(), std::nullopt);
  EXPECT_TRUE(eventually([&] { return registry->status("app")->exitCode == 3; }));
}

TEST_F(RegistryFixture, WritesKeepTheirOrderAndWaitForAnInjectionToSettle) {
  auto log = dir / "input.log";
  auto registry = makeRegistry(AgentEngine::terminal,
                               "stty raw -echo\n"
                               "echo READY\n"
                               "exec cat > \"" + log.string() + "\"\n");
  registry->ensureSession("app", dir.path().string(), std::nullopt);
  TerminalWatcher watcher(*registry->subscribe("app"));
  ASSERT_TRUE(watcher.waitFor("READY"));
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(log); }));

  std::size_t injected = 0;
  std::thread injection([&] { injected = registry->inject("app", "do it\x1b[201~\x03", 1.0); });
  ASSERT_TRUE(eventually([&] { return test::readFile(log).find("do it") != std::string::npos; }));
  std::vector<std::thread> writers;
  for (int index = 0; index < 4; ++index)
    writers.emplace_back([&, index] { registry->write("app", std::string(1000, static_cast<char>('a' + index))); });
  injection.join();
  for (auto& writer : writers) writer.join();

  ASSERT_TRUE(eventually([&] { return test::readFile(log).size() >= 4000 + injected; }));
  auto written = test::readFile(log);
  // Control characters never reach the paste: it cannot be ended early.
  std::string paste = "\x1b[200~do it[201~\x1b[201~\r";
  EXPECT_EQ(injected, paste.size());
  ASSERT_EQ(written.substr(0, paste.size()), paste);
  for (int index = 0; index < 4; ++index) {
    auto block = std::string(1000, static_cast<char>('a' + index));
    EXPECT_NE(written.find(block, paste.size()), std::string::npos) << "block " << index << " was interleaved";
  }
}

TEST_F(RegistryFixture, InjectedSkillCommandsAreQualifiedForEachAgent) {
  for (AgentKind kind : allAgentKinds) {
    auto log = dir / ("paste-" + toString(kind) + ".log");
    agent = test::writeScript(dir / "agent.sh", "stty raw -echo\necho READY\nexec cat > \"$PASTE_LOG\"\n");
    test::writeFile(dir / "plugin" / "skills" / "kel-tidewell" / "SKILL.md", "# skill");
    AgentSessionRegistry::Settings settings;
    settings.kind = kind;
    settings.engine = AgentEngine::terminal;
    settings.skillPluginDir = dir / "plugin";
    std::string path = agent.string();
    settings.argvOverride = [path](const std::optional<std::string>&) {
      return std::pair<std::string, std::vector<std::string>>{path, {}};
    };
    AgentSessionRegistry registry(std::move(settings));
    registry.setChildEnvironmentExtras({{"PASTE_LOG", log.string()}});
    registry.ensureSession("app", dir.path().string(), {});
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(log); }));
    registry.inject("app", "/kel-tidewell go", 0.0);
    std::string expected = kind == AgentKind::claude ? "\x1b[200~/tidewell:kel-tidewell go\x1b[201~\r"
                                                     : "\x1b[200~$kel-tidewell go\x1b[201~\r";
    EXPECT_TRUE(eventually([&] { return test::readFile(log) == expected; })) << test::readFile(log);
  }
}

// A line protocol standing in for an agent's: it asks one permission on start and answers every
// line it reads with a row.
class EchoProtocol : public AgentWireProtocol {
 public:
  using AgentWireProtocol::AgentWireProtocol;
  Lines startupMessages(Instant now) override {
    recorder.updateMeta([&](AgentTranscriptMeta& meta) {
      meta.phase = AgentTranscriptMeta::Phase::idle;
      meta.sessionID = "s-1";
      meta.requests.push_back({"perm-1", std::nullopt, AgentPermissionPrompt{"Bash", "ls", {}, false, "ls"}});
    });
    (void)now;
    return {jsonLine(JSONValue::object({{"type", "hello"}}))};
  }
  Lines handleLine(std::string_view line, Instant now) override {
    recorder.upsert({"row-" + std::to_string(++rows_), now, AgentAssistantText{std::string(line), true}});
    return {};
  }
  std::optional<Lines> sendUserMessage(const std::string& text, const std::vector<std::string>&,
                                       AgentUserMessage::Origin origin,
                                       const std::vector<AgentImageAttachment>& attachments, Instant now) override {
    recorder.upsert({"user-" + std::to_string(++rows_), now, AgentUserMessage{text, {}, origin, {}}});
    return Lines{jsonLine(JSONValue::object({{"text", text}, {"images", static_cast<int>(attachments.size())}}))};
  }
  std::optional<Lines> respond(const std::string& requestID, const AgentDecision&, Instant) override {
    recorder.updateMeta([&](AgentTranscriptMeta& meta) { meta.requests.clear(); });
    return Lines{jsonLine(JSONValue::object({{"answered", requestID}}))};
  }
  Lines interrupt(Instant) override { return {}; }
  std::optional<Lines> setModel(const std::optional<std::string>&, Instant) override { return std::nullopt; }
  std::optional<RefusedModelSwitch> takeRefusedModelSwitch() override { return std::nullopt; }
  void processExited(std::int32_t code, const std::optional<std::string>& tail, Instant now) override {
    recorder.updateMeta([](AgentTranscriptMeta& meta) { meta.phase = AgentTranscriptMeta::Phase::ended; });
    if (code != 0) recorder.upsert({"exit", now, AgentNotice{AgentNotice::Level::error, tail.value_or("")}});
  }

 private:
  int rows_ = 0;
};

AgentSessionRegistry::ProtocolFactory echoFactory() {
  return [](AgentKind, AgentSessionRegistry::ProtocolSeed seed) -> std::unique_ptr<AgentWireProtocol> {
    return std::make_unique<EchoProtocol>(seed.transcript);
  };
}

TEST_F(RegistryFixture, StructuredSessionExchangesLinesAndAnswersPrompts) {
  auto registry = makeRegistry(AgentEngine::structured,
                               "echo started >&2\n"
                               "while read line; do echo \"$line\"; done\n"
                               "echo 'bye' >&2\n"
                               "exit 4\n",
                               echoFactory());
  auto status = registry->ensureSession("com.example.app", dir.path().string(), std::nullopt);
  EXPECT_EQ(status.engine, AgentEngine::structured);
  EXPECT_EQ(status.pendingRequests, 1);
  auto conversation = registry->subscribeConversation("com.example.app");
  ASSERT_TRUE(conversation);
  EXPECT_TRUE(eventually([&] {
    auto transcript = registry->transcript("com.example.app");
    return transcript && !transcript->items.empty();
  }));
  // The start-up line went first and came back as a row.
  EXPECT_EQ(std::get<AgentAssistantText>(registry->transcript("com.example.app")->items[0].kind).text,
            R"({"type":"hello"})");

  EXPECT_THROW(registry->respond("com.example.app", "perm-1", AgentDecision::withAnswers({{"q", {"a"}}})),
               AgentRespondError);
  try {
    registry->respond("com.example.app", "nope", AgentDecision::allow());
    FAIL();
  } catch (const AgentRespondError& error) {
    EXPECT_EQ(std::string(error.what()), "no pending prompt nope \u2014 it was answered, withdrawn, or its turn ended");
  }
  registry->respond("com.example.app", "perm-1", AgentDecision::allow());
  EXPECT_EQ(registry->status("com.example.app")->pendingRequests, 0);

  auto image = dir / "shot.JPG";
  test::writeFile(image, std::string("\xff\xd8\xff\xe0", 4) + "jpeg");
  test::writeFile(dir / "fake.png", "not an image");
  EXPECT_FALSE(registry->sendMessage("com.example.app", "  ", {(dir / "missing.png").string()},
                                     AgentUserMessage::Origin::human));
  EXPECT_TRUE(registry->sendMessage("com.example.app", "look",
                                    {image.string(), (dir / "fake.png").string()}, AgentUserMessage::Origin::human));
  // An image over the 20 MiB cap is not read.
  auto huge = dir / "huge.png";
  test::writeFile(huge, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(21 * 1024 * 1024, 'x'));
  EXPECT_TRUE(registry->sendMessage("com.example.app", "big", {huge.string()}, AgentUserMessage::Origin::human));
  EXPECT_EQ(registry->inject("com.example.app", " \n", std::nullopt), 0u);
  EXPECT_EQ(registry->inject("com.example.app", "go", std::nullopt), 2u);
  EXPECT_FALSE(registry->interrupt("com.example.app"));

  auto texts = [&] {
    std::string all;
    auto transcript = *registry->transcript("com.example.app");
    for (const auto& item : transcript.items)
      if (auto* text = std::get_if<AgentAssistantText>(&item.kind)) all += text->text + "\n";
    return all;
  };
  ASSERT_TRUE(eventually([&] { return texts().find(R"({"images":0,"text":"go"})") != std::string::npos; })) << texts();
  auto all = texts();
  EXPECT_LT(all.find(R"({"answered":"perm-1"})"), all.find(R"({"images":1,"text":"look"})"));
  EXPECT_LT(all.find(R"({"images":1,"text":"look"})"), all.find(R"({"images":0,"text":"big"})"));
  EXPECT_LT(all.find(R"({"images":0,"text":"big"})"), all.find(R"({"images":0,"text":"go"})"));

  // Conversation subscribers saw the rows as upserts.
  bool sawUpsert = false;
  while (auto frame = conversation->frames.tryReceive()) sawUpsert |= frame->kind == ConversationFrame::Kind::upsert;
  EXPECT_TRUE(sawUpsert);

  // The error log holds only this child's output.
  registry->close("com.example.app");
  EXPECT_FALSE(registry->status("com.example.app"));
  EXPECT_EQ(test::readFile(dir / "logs" / "claude-com_example_app.stderr.log"), "started\n");
}

TEST_F(RegistryFixture, FailedStartsReportTheirCause) {
  auto registry = makeRegistry(AgentEngine::terminal, "exit 0\n");
  ::chmod(agent.c_str(), 0644);
  try {
    registry->ensureSession("app", dir.path().string(), std::nullopt);
    FAIL();
  } catch (const AgentSessionError& error) {
    EXPECT_EQ(error.which(), AgentSessionError::Case::spawnFailed);
    EXPECT_EQ(std::string(error.what()).rfind("posix_spawn failed: ", 0), 0u) << error.what();
  }
  auto status = registry->status("app");
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->running);

  AgentSessionRegistry::Settings settings;
  settings.kind = AgentKind::codex;
  settings.engine = AgentEngine::terminal;
  AgentSessionRegistry missing(std::move(settings));
  try {
    missing.ensureSession("app", dir.path().string(), std::nullopt);
    FAIL();
  } catch (const AgentSessionError& error) {
    EXPECT_EQ(error.which(), AgentSessionError::Case::binaryNotFound);
    EXPECT_NE(std::string(error.what()).find("npm install -g @openai/codex"), std::string::npos);
  }
}

TEST_F(RegistryFixture, ASubscriberThatFallsBehindIsResetAndReplayed) {
  auto registry = makeRegistry(AgentEngine::terminal,
                               "i=0; while [ $i -lt 60 ]; do echo \"line $i\"; sleep 0.02; i=$((i+1)); done\n"
                               "echo DONE\n"
                               "while :; do sleep 0.1; done\n",
                               {}, 4);
  registry->ensureSession("app", dir.path().string(), std::nullopt);
  auto subscription = registry->subscribe("app");
  ASSERT_TRUE(eventually([&] { return registry->subscribe("app")->replay.find("DONE") != std::string::npos; }));
  // The stream never held more than its limit: it was emptied, reset, and given the scrollback.
  std::vector<TerminalFrame> frames;
  while (auto frame = subscription->frames.tryReceive()) frames.push_back(*frame);
  ASSERT_LE(frames.size(), 6u);
  auto reset = std::find_if(frames.begin(), frames.end(),
                            [](const TerminalFrame& frame) { return frame.kind == TerminalFrame::Kind::reset; });
  ASSERT_NE(reset, frames.end());
  ASSERT_NE(reset + 1, frames.end());
  EXPECT_EQ((reset + 1)->kind, TerminalFrame::Kind::output);
  EXPECT_NE((reset + 1)->bytes.find("line 0"), std::string::npos);
}

TEST_F(RegistryFixture, TheNinthAppEvictsTheLeastRecentlyActiveUnwatchedSession) {
  auto registry = makeRegistry(AgentEngine::terminal, "while :; do sleep 0.1; done\n");
  for (int index = 0; index < 8; ++index) registry->ensureSession("a" + std::to_string(index), dir.path().string(), {});
  auto watched = registry->subscribe("a0");
  registry->ensureSession("a8", dir.path().string(), {});
  ASSERT_TRUE(eventually([&] { return !registry->status("a1"); }));
  EXPECT_TRUE(registry->status("a0"));
  EXPECT_EQ(registry->allStatuses().size(), 8u);
}

TEST_F(RegistryFixture, IdleUnwatchedSessionsAreReaped) {
  agent = test::writeScript(dir / "agent.sh", "while :; do sleep 0.1; done\n");
  AgentSessionRegistry::Settings settings;
  settings.engine = AgentEngine::terminal;
  settings.idleTimeout = 0.3;
  settings.reaperInterval = 0.2;
  settings.terminateGrace = 1;
  std::string path = agent.string();
  settings.argvOverride = [path](const std::optional<std::string>&) {
    return std::pair<std::string, std::vector<std::string>>{path, {}};
  };
  AgentSessionRegistry registry(std::move(settings));
  registry.ensureSession("idle", dir.path().string(), {});
  registry.ensureSession("watched", dir.path().string(), {});
  auto subscription = registry.subscribe("watched");
  ASSERT_TRUE(eventually([&] { return registry.status("idle")->exitCode.has_value(); }));
  EXPECT_TRUE(registry.status("watched")->running);
}

TEST_F(RegistryFixture, ScrollbackReplayAndShutdownEndEveryStream) {
  auto registry = makeRegistry(AgentEngine::terminal,
                               "head -c 300000 /dev/zero | tr '\\0' x\n"
                               "echo DONE\n"
                               "while :; do sleep 0.1; done\n");
  registry->ensureSession("app", dir.path().string(), std::nullopt);
  ASSERT_TRUE(eventually([&] { return registry->status("app")->scrollbackBytes == 262144; }));
  ASSERT_TRUE(eventually([&] {
    auto peek = registry->subscribe("app");
    return peek->replay.find("DONE") != std::string::npos;
  }));
  auto subscription = registry->subscribe("app");
  EXPECT_EQ(subscription->replay.size(), 262144u);
  registry->shutdownAll();
  EXPECT_TRUE(registry->allStatuses().empty());
  std::optional<TerminalFrame> last;
  while (auto frame = subscription->frames.receiveFor(5s)) last = frame;
  ASSERT_TRUE(last);
  EXPECT_EQ(last->reason, "shutdown");
}

}  // namespace
}  // namespace tw
