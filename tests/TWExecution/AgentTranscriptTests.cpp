#include <gtest/gtest.h>

#include "TWCore/JSONValue.hpp"
#include "TWExecution/AgentLaunch.hpp"
#include "TWExecution/LineFramer.hpp"
#include "TWExecution/TranscriptRecorder.hpp"

namespace tw {
namespace {

Instant at(int seconds) { return Instant{} + std::chrono::seconds(seconds); }

AgentItem assistant(const std::string& id, const std::string& text, bool final = false, int time = 0) {
  return {id, at(time), AgentAssistantText{text, final}};
}

AgentItem tool(const std::string& id, AgentToolCall::Status status, const std::string& title = "make test") {
  AgentToolCall call;
  call.name = "Bash";
  call.title = title;
  call.status = status;
  return {id, at(0), call};
}

TEST(AgentTranscriptTests, PlainTextRendersEachKindOfRow) {
  using S = AgentToolCall::Status;
  AgentTranscript transcript;
  transcript.items = {
      {"u", at(0), AgentUserMessage{"one\ntwo", {"/x.png"}, AgentUserMessage::Origin::human,
                                    AgentUserMessage::Delivery::sent}},
      {"r", at(0), AgentReasoningText{"hidden"}},
      assistant("a", "reply"),
      assistant("empty", ""),
      tool("t1", S::failed),
      tool("t2", S::awaitingApproval),
      {"n", at(0), AgentNotice{AgentNotice::Level::warning, "careful"}},
      {"end", at(0), AgentTurnSummary{}},
  };
  EXPECT_EQ(transcript.recentItems(SIZE_MAX),
            "> one\n> two\n\nreply\n\n[Bash] make test (failed)\n\n[Bash] make test\n\n[warning] careful");
  EXPECT_EQ(transcript.recentItems(2), "[warning] careful");  // the turn end counts toward the limit
  EXPECT_EQ(transcript.recentItems(1), "");
  EXPECT_EQ(transcript.recentItems(0), "");
  AgentItem emptyUser{"e", at(0), AgentUserMessage{}};
  EXPECT_EQ(emptyUser.plainText(), "> ");
}

TEST(AgentTranscriptTests, RawValuesAreExactAndEqualityCountsEveryField) {
  EXPECT_EQ(todoStateFromString("inProgress"), AgentTodo::State::inProgress);
  for (const char* wrong : {"in_progress", "InProgress", "inprogress"}) EXPECT_FALSE(todoStateFromString(wrong));
  EXPECT_EQ(agentEngineFromString("terminal"), AgentEngine::terminal);
  EXPECT_FALSE(agentEngineFromString("Terminal"));
  EXPECT_EQ(toString(AgentEngine::terminal), "terminal");
  EXPECT_EQ(AgentTranscript{}, AgentTranscript{});
  EXPECT_EQ(AgentTranscript{}.meta.phase, AgentTranscriptMeta::Phase::connecting);
  EXPECT_NE(assistant("a", "x", false, 1), assistant("a", "x", false, 2));
  EXPECT_NE(AgentDecision::allow(), AgentDecision::allowAlways());
  EXPECT_NE(AgentDecision::deny(), AgentDecision::deny(""));
  AgentTranscriptMeta queued;
  queued.queuedCount = 1;
  EXPECT_NE(queued, AgentTranscriptMeta{});
}

TEST(AgentTranscriptTests, DecisionsMustFitTheRequest) {
  AgentRequest question{"q", std::nullopt, std::vector<AgentQuestion>{}};
  AgentRequest permission{"p", std::nullopt, AgentPermissionPrompt{}};
  EXPECT_EQ(mismatchMessage(question, AgentDecision::allow()),
            "a question takes answers (or deny to skip it), not allow");
  EXPECT_FALSE(mismatchMessage(question, AgentDecision::deny()));
  EXPECT_EQ(mismatchMessage(permission, AgentDecision::withAnswers({{"q", {"A"}}})),
            "a permission prompt takes allow, always-allow or deny, not question answers");
  EXPECT_FALSE(mismatchMessage(permission, AgentDecision::allowAlways()));
}

TEST(TranscriptRecorderTests, DrainsEachChangedRowOnceInFirstChangeOrder) {
  TranscriptRecorder recorder;
  EXPECT_TRUE(recorder.takeChanges().empty());
  recorder.upsert(assistant("A", "1"));
  recorder.upsert(assistant("B", "1"));
  recorder.appendAssistantText("A", "2");
  recorder.upsert(assistant("A", "12"));  // equal to the stored row: nothing new
  auto changes = recorder.takeChanges();
  ASSERT_EQ(changes.items.size(), 2u);
  EXPECT_EQ(changes.items[0], assistant("A", "12"));
  EXPECT_EQ(changes.items[1].id, "B");
  EXPECT_FALSE(changes.meta);
  EXPECT_TRUE(recorder.takeChanges().empty());

  recorder.upsert(assistant("A", "12", false, 5));  // only the time differs
  EXPECT_EQ(recorder.takeChanges().items.size(), 1u);
  EXPECT_FALSE(recorder.appendAssistantText("missing", "x"));
  recorder.finishAssistant("A");
  EXPECT_TRUE(recorder.appendAssistantText("A", "more"));  // a final row does not grow
  EXPECT_EQ(std::get<AgentAssistantText>(recorder.item("A")->kind).text, "12");
}

TEST(TranscriptRecorderTests, MetaChangesAndTrimmingTheFront) {
  TranscriptRecorder recorder;
  recorder.updateMeta([](AgentTranscriptMeta&) {});
  EXPECT_TRUE(recorder.takeChanges().empty());
  recorder.updateMeta([](AgentTranscriptMeta& meta) { meta.activity = "x"; });
  recorder.updateMeta([](AgentTranscriptMeta& meta) { meta.activity.reset(); });
  EXPECT_TRUE(recorder.takeChanges().meta);  // set once, not undone by equality with the older value

  for (int index = 0; index < 1501; ++index) recorder.upsert(assistant("a" + std::to_string(index), "x"));
  recorder.updateMeta([](AgentTranscriptMeta& meta) { meta.queuedCount = 3; });
  auto changes = recorder.takeChanges();
  ASSERT_TRUE(changes.snapshot);
  EXPECT_EQ(changes.snapshot->items.size(), 1126u);
  EXPECT_EQ(changes.snapshot->items.front().id, "a375");
  EXPECT_TRUE(changes.items.empty());
  EXPECT_FALSE(changes.meta);
}

TEST(TranscriptRecorderTests, ClosingRestoringAndSequences) {
  using S = AgentToolCall::Status;
  AgentTranscript old;
  old.items = {assistant("a", "x"), tool("t1", S::running), tool("t2", S::completed), tool("t3", S::declined)};
  TranscriptRecorder restored(old);
  EXPECT_TRUE(restored.takeChanges().empty());
  EXPECT_EQ(std::get<AgentToolCall>(restored.item("t1")->kind).status, S::failed);
  EXPECT_TRUE(std::get<AgentAssistantText>(restored.item("a")->kind).final);

  TranscriptRecorder live;
  live.upsert(tool("t1", S::awaitingApproval));
  live.upsert(tool("t2", S::failed));
  live.takeChanges();
  live.closeOpenItems(S::declined);
  auto changes = live.takeChanges();
  ASSERT_EQ(changes.items.size(), 1u);
  EXPECT_EQ(std::get<AgentToolCall>(changes.items[0].kind).status, S::declined);

  TranscriptRecorder ids;
  for (const char* id : {"user-7", "user-12x3", "ctl-tw-40", "other-99"}) ids.upsert(assistant(id, "x"));
  EXPECT_EQ(ids.highestSequence({"user-", "ctl-tw-"}), 40);
  EXPECT_EQ(ids.highestSequence({"none-"}), 0);
  ids.upsert(assistant("user-99999999999999999999", "x"));
  EXPECT_EQ(ids.highestSequence({"user-"}), 461168601842738790LL);
}

std::vector<std::string> framed(LineFramer& framer, std::string_view chunk, std::size_t* dropped = nullptr) {
  std::vector<std::string> lines;
  auto count = framer.feed(chunk, [&](std::string_view line) { lines.emplace_back(line); });
  if (dropped) *dropped = count;
  return lines;
}

TEST(LineFramerTests, CutsLinesAcrossChunksAndDropsOverlongOnes) {
  LineFramer framer;
  EXPECT_EQ(framed(framer, "a\r\n\r\nb"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(framed(framer, "\n"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(framed(framer, "x\ry\n"), (std::vector<std::string>{"x\ry"}));

  LineFramer small;
  small.maxLineBytes = 4;
  std::size_t dropped = 0;
  EXPECT_TRUE(framed(small, "12345678", &dropped).empty());
  EXPECT_EQ(dropped, 1u);
  EXPECT_TRUE(small.discarding);
  EXPECT_EQ(framed(small, "abc\nok\n", &dropped), (std::vector<std::string>{"ok"}));
  EXPECT_EQ(dropped, 0u);

  LineFramer spanning;
  spanning.maxLineBytes = 4;
  framed(spanning, "abc");
  EXPECT_TRUE(framed(spanning, "de\n", &dropped).empty());
  EXPECT_EQ(dropped, 1u);
  EXPECT_EQ(framed(spanning, "abcd\n"), (std::vector<std::string>{"abcd"}));
}

TEST(LineFramerTests, ElisionAndTextShaping) {
  EXPECT_EQ(elide("12345678", 8), "12345678");
  EXPECT_EQ(elide("abcdefghij", 8), "abcdef\n… 2 characters not shown …\nij");
  std::string flags;
  for (int index = 0; index < 10; ++index) flags += "\U0001F1E9\U0001F1EA";  // ten flags, twenty code points
  EXPECT_EQ(elide(flags, 10), flags);
  EXPECT_EQ(elide(flags, 8), flags.substr(0, 6 * 8) + "\n… 2 characters not shown …\n" + flags.substr(8 * 8));
  EXPECT_EQ(relativePath("/p/app/lib/main.dart", "/p/app"), "lib/main.dart");
  EXPECT_EQ(relativePath("/p/application/x", "/p/app"), "/p/application/x");
  EXPECT_EQ(errorMessage(R"({"error":{"message":"inner"}})"), "inner");
  EXPECT_EQ(errorMessage(R"({"message":"top"})"), "top");
  EXPECT_EQ(errorMessage("{not json"), "{not json");
  auto line = jsonLine(JSONValue::object({{"text", "a\nb"}, {"path", "/x"}}));
  EXPECT_EQ(line, "{\"path\":\"/x\",\"text\":\"a\\nb\"}\n");
}

TEST(AgentLaunchTests, ArgumentListsPerEngineAndKind) {
  using AgentLaunch::structuredArguments;
  using AgentLaunch::terminalArguments;
  std::vector<std::string> base = {"-p",          "--input-format", "stream-json", "--output-format", "stream-json",
                                   "--verbose",   "--include-partial-messages", "--permission-prompt-tool", "stdio",
                                   "--no-chrome"};
  EXPECT_EQ(structuredArguments(AgentKind::claude, {}, {}, {}), base);
  auto full = base;
  full.insert(full.end(), {"--plugin-dir", "P", "--model", "M", "--resume", "R"});
  EXPECT_EQ(structuredArguments(AgentKind::claude, "M", "R", "P"), full);
  EXPECT_EQ(terminalArguments(AgentKind::codex, "M", "P"), (std::vector<std::string>{"--yolo"}));
  EXPECT_EQ(structuredArguments(AgentKind::codex, "M", "R", "P"), (std::vector<std::string>{"app-server"}));
  EXPECT_EQ(terminalArguments(AgentKind::claude, "M", "P"),
            (std::vector<std::string>{"--no-chrome", "--plugin-dir", "P", "--model", "M"}));
}

TEST(AgentLaunchTests, EnvironmentAndSearchPath) {
  AgentLaunch::Environment inherited = {{"LANG", "de_DE.UTF-8"}, {"CI", "1"},   {"COLORTERM", "x"},
                                        {"FORCE_COLOR", "0"},    {"TMUX", "t"}, {"TW_SESSION_APP", "old"}};
  auto structured = AgentLaunch::childEnvironment(AgentKind::codex, "com.app", AgentEngine::structured, inherited,
                                                  {{"TW_SESSION_APP", "extra"}, {"TW_SOCKET", "/s"}});
  EXPECT_EQ(structured["LANG"], "de_DE.UTF-8");
  EXPECT_EQ(structured["LC_ALL"], "de_DE.UTF-8");
  EXPECT_EQ(structured["TERM"], "xterm-256color");
  EXPECT_FALSE(structured.count("COLORTERM") || structured.count("FORCE_COLOR") || structured.count("CI") ||
               structured.count("TMUX"));
  EXPECT_EQ(structured["TW_SESSION_APP"], "com.app");
  EXPECT_EQ(structured["TW_SESSION_KIND"], "codex");
  EXPECT_EQ(structured["TW_SOCKET"], "/s");
  auto terminal = AgentLaunch::childEnvironment(AgentKind::claude, "a", AgentEngine::terminal, {}, {});
  EXPECT_EQ(terminal["COLORTERM"], "truecolor");
  EXPECT_EQ(terminal["FORCE_COLOR"], "1");

  EXPECT_EQ(AgentLaunch::sessionSearchPath("/A:/B", "/B/claude", "/C:/A", "/H"),
            "/A:/B:/H/.local/bin:/opt/homebrew/bin:/usr/local/bin:/C");
  EXPECT_EQ(AgentLaunch::sessionSearchPath(std::nullopt, "/x/codex", std::nullopt, "/H"),
            "/x:/H/.local/bin:/opt/homebrew/bin:/usr/local/bin");
}

}  // namespace
}  // namespace tw
