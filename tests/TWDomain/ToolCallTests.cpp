#include "TWDomain/Gateway/ToolCall.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DomainTestSupport.hpp"
#include "TWCore/BlockingIO.hpp"
#include "TWDomain/Gateway/AgentContext.hpp"
#include "TWExecution/JobOrigin.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {
namespace {

ToolArguments args(JSONValue raw) { return ToolArguments{std::move(raw)}; }

void expectBadInput(const std::function<void()>& action, const std::string& message, const std::string& field) {
  try {
    action();
    FAIL() << "expected bad_input " << message;
  } catch (const AgentError& error) {
    EXPECT_EQ(error.code, AgentError::Code::badInput);
    EXPECT_EQ(error.message, message);
    EXPECT_EQ(error.detail.at("field"), JSONValue(field));
  }
}

TEST(ToolArgumentsTests, TypedAccessorsReadOnlyTheirOwnKind) {
  auto a = args(JSONValue::object({{"word", JSONValue("  word \n")},
                                   {"blank", JSONValue("   ")},
                                   {"empty", JSONValue("")},
                                   {"three", JSONValue(3.0)},
                                   {"half", JSONValue(3.5)},
                                   {"digit", JSONValue("3")},
                                   {"yes", JSONValue("true")},
                                   {"flag", JSONValue(false)},
                                   {"count", JSONValue(2)},
                                   {"mixed", JSONValue::array({JSONValue("a"), JSONValue(1), JSONValue::object(),
                                                               JSONValue(" b ")})},
                                   {"inner", JSONValue::object({{"k", JSONValue(1)}})}}));
  EXPECT_EQ(a.string("word"), "word");
  EXPECT_EQ(a.string("blank"), "");
  EXPECT_EQ(a.rawString("word"), "  word \n");
  EXPECT_EQ(a.string("three"), std::nullopt);
  EXPECT_EQ(a.intValue("three"), 3);
  EXPECT_EQ(a.intValue("half"), std::nullopt);
  EXPECT_EQ(a.intValue("digit"), std::nullopt);
  EXPECT_EQ(a.intValue("missing", 9), 9);
  EXPECT_EQ(a.doubleValue("count"), 2.0);
  EXPECT_TRUE(a.boolValue("yes", true));
  EXPECT_FALSE(a.boolValue("yes", false));
  EXPECT_FALSE(a.boolValue("flag", true));
  EXPECT_EQ(a.stringArray("mixed"), (std::vector<std::string>{"a", " b "}));
  EXPECT_EQ(a.array("mixed")->size(), 1u);
  EXPECT_EQ(a.object("inner")->at("k"), JSONValue(1));
  EXPECT_EQ(a.object("word"), std::nullopt);
  EXPECT_EQ(a.value("flag"), JSONValue(false));

  expectBadInput([&] { a.requireString("blank"); }, "blank is required", "blank");
  expectBadInput([&] { a.requireString("three"); }, "three is required", "three");
  expectBadInput([&] { a.requireRawString("missing"); }, "missing is required", "missing");
  EXPECT_EQ(a.requireRawString("empty"), "");
  EXPECT_EQ(a.requireString("word"), "word");

  // Arguments that are not an object have no keys.
  auto list = args(JSONValue::array({JSONValue("x")}));
  EXPECT_EQ(list.value("0"), std::nullopt);
  EXPECT_FALSE(list.boolValue("x", false));
}

TEST(ToolArgumentsTests, IncludesEverySectionUnlessSomeAreNamed) {
  EXPECT_TRUE(args(JSONValue::object()).includes("jobs"));
  EXPECT_TRUE(args(JSONValue::object({{"include", JSONValue::array()}})).includes("jobs"));
  EXPECT_TRUE(args(JSONValue::object({{"include", JSONValue::array({JSONValue(1)})}})).includes("jobs"));
  EXPECT_TRUE(args(JSONValue::object({{"include", JSONValue("jobs")}})).includes("other"));
  auto named = args(JSONValue::object({{"include", JSONValue::array({JSONValue("jobs")})}}));
  EXPECT_TRUE(named.includes("jobs"));
  EXPECT_FALSE(named.includes("Jobs"));
  EXPECT_FALSE(named.includes("apps"));
}

TEST(ToolArgumentsTests, TextOrFileReadsInlineTextOrARegularFile) {
  test::TempDir dir;
  auto inlineArgs = args(JSONValue::object({{"storePassword", JSONValue("  secret  ")}}));
  EXPECT_EQ(inlineArgs.textOrFile("storePassword"), "  secret  ");

  test::writeFile(dir / "pw", "word\r\n\n");
  auto fromFile = args(JSONValue::object(
      {{"storePassword", JSONValue(" ")}, {"storePasswordFile", JSONValue(" " + (dir / "pw").string() + " ")}}));
  EXPECT_EQ(fromFile.textOrFile("storePassword"), "word");

  test::writeFile(dir / "lead", "  two words  \n");
  EXPECT_EQ(args(JSONValue::object({{"kFile", JSONValue((dir / "lead").string())}})).textOrFile("k"), "  two words  ");
  test::writeFile(dir / "empty", "");
  EXPECT_EQ(args(JSONValue::object({{"kFile", JSONValue((dir / "empty").string())}})).textOrFile("k"), "");
  test::writeFile(dir / "bad", std::string("a\xff") + "b");
  EXPECT_EQ(args(JSONValue::object({{"kFile", JSONValue((dir / "bad").string())}})).textOrFile("k"), "a\xEF\xBF\xBD" "b");

  EXPECT_EQ(args(JSONValue::object()).textOrFile("k"), std::nullopt);
  EXPECT_EQ(args(JSONValue::object({{"kFile", JSONValue("  ")}})).textOrFile("k"), std::nullopt);

  const std::string missing = (dir / "missing").string();
  expectBadInput([&] { args(JSONValue::object({{"kFile", JSONValue(missing)}})).textOrFile("k"); },
                 "cannot read " + missing, "kFile");
  expectBadInput([&] { args(JSONValue::object({{"kFile", JSONValue(dir.str())}})).textOrFile("k"); },
                 "cannot read " + dir.str(), "kFile");
}

TEST(ToolArgumentsTests, TextOrFileNeverBlocksOnAFifoAndCapsTheSize) {
  test::TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nobody writes to the FIFO: opening it for reading must not wait for a writer.
  expectBadInput([&] { args(JSONValue::object({{"keyFile", JSONValue(fifo)}})).textOrFile("key"); },
                 "cannot read " + fifo, "keyFile");
  expectBadInput([&] { args(JSONValue::object({{"keyFile", JSONValue("/dev/zero")}})).textOrFile("key"); },
                 "cannot read /dev/zero", "keyFile");

  const std::int64_t cap = ToolArguments::maxArgumentFileBytes;
  test::writeFile(dir / "cap", std::string(static_cast<std::size_t>(cap), 'k'));
  EXPECT_EQ(args(JSONValue::object({{"keyFile", JSONValue((dir / "cap").string())}})).textOrFile("key")->size(),
            static_cast<std::size_t>(cap));
  test::writeFile(dir / "over", std::string(static_cast<std::size_t>(cap) + 1, 'k'));
  try {
    args(JSONValue::object({{"keyFile", JSONValue((dir / "over").string())}})).textOrFile("key");
    FAIL() << "a file over the cap must be refused";
  } catch (const AgentError& error) {
    EXPECT_EQ(error.code, AgentError::Code::badInput);
    EXPECT_EQ(error.detail.at("field"), JSONValue("keyFile"));
  }
}

TEST(AgentContextTests, CurrentIsTheWindowOutsideAScopeAndCrossesBlockingIO) {
  EXPECT_EQ(AgentContext::current(), AgentContext::gui());
  EXPECT_EQ(AgentContext::gui().origin, "gui");
  EXPECT_EQ(AgentContext::gui().connectionID, 0);

  AgentContext agent{"agent:codex", 4, AgentHello::Session{"codex", "sudoku"}, "codex", "/w", "1.0"};
  {
    AgentContext::Scope scope(agent);
    EXPECT_EQ(AgentContext::current(), agent);
    EXPECT_EQ(BlockingIO::run([] { return AgentContext::current(); }), agent);
    {
      AgentContext::Scope inner(AgentContext::gui());
      EXPECT_EQ(AgentContext::current(), AgentContext::gui());
    }
    EXPECT_EQ(AgentContext::current(), agent);
  }
  EXPECT_EQ(AgentContext::current(), AgentContext::gui());

  EXPECT_TRUE(agent.isSession("codex", "sudoku"));
  EXPECT_FALSE(agent.isSession("codex", "Sudoku"));
  EXPECT_FALSE(AgentContext::gui().isSession("codex", "sudoku"));
  AgentContext otherFolder = agent;
  otherFolder.cwd = "/elsewhere";
  EXPECT_NE(agent, otherFolder);
  EXPECT_EQ(agent.originDisplayName(), "Codex");
}

TEST(AgentContextTests, OriginDisplayNames) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"agent:claude-code", "Claude Code"}, {"agent:claude-desktop", "Claude Desktop"},
      {"agent:codex", "Codex"},             {"cli", "CLI"},
      {"gui", "you"},                       {"agent:cursor", "cursor"},
      {"agent:", "an agent"},               {"", "an agent"},
      {"script", "script"}};
  for (const auto& [origin, name] : cases) EXPECT_EQ(JobOriginNames::displayName(origin), name) << origin;
}

}  // namespace
}  // namespace tw
