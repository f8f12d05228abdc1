#include "agent-protocol/AgentHello.hpp"

#include <gtest/gtest.h>

#include "agent-protocol/AgentLanguage.hpp"

using namespace tw;

TEST(AgentHello, OriginFromClientName) {
  struct Case {
    std::optional<std::string> name;
    const char* origin;
  } cases[] = {
      {"Claude Code", "agent:claude-code"}, {"claude-code", "agent:claude-code"}, {"CLAUDE", "agent:claude-code"},
      {"Claude Desktop", "agent:claude-desktop"}, {"claude-ai", "agent:claude-desktop"},
      {"codex-cli", "agent:codex"}, {"My Codex", "agent:codex"}, {"Acme", "agent:acme"},
      {"Acme Agent", "agent:acme-agent"}, {"my tool!", "agent:my-tool-"}, {"a  b", "agent:a--b"},
      {"tw", "cli"}, {"TW-CLI", "cli"}, {"tw helper", "agent:tw-helper"}, {"", "agent:unknown"},
      {std::nullopt, "agent:unknown"}, {"\xC3\x89t\xC3\xA9 2", "agent:\xC3\xA9t\xC3\xA9-2"},
      {"e\xCC\x81x", "agent:e\xCC\x81x"},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentHello::originForClientName(c.name), c.origin) << c.name.value_or("(none)");
}

TEST(AgentHello, BuildsFromEnvironment) {
  std::map<std::string, std::string> env{{"TW_SESSION_KIND", "claude"}, {"TW_SESSION_APP", ""}};
  auto hello = AgentHello::fromEnvironment(env, MCP::ClientInfo{"Claude Code", "1"}, std::nullopt, std::nullopt,
                                           std::nullopt, false, std::nullopt);
  EXPECT_FALSE(hello.session);
  EXPECT_EQ(hello.origin, "agent:claude-code");
  env["TW_SESSION_APP"] = "app1";
  hello = AgentHello::fromEnvironment(env, std::nullopt, "/w", "0.1", "h", true, "core");
  EXPECT_EQ(hello.session, (AgentHello::Session{"claude", "app1"}));
  EXPECT_EQ(hello.origin, "cli");
  EXPECT_EQ(AgentHello::fromMeta(hello.metaValue()), hello);
  EXPECT_EQ(hello.metaValue().encoded(),
            R"({"tw":{"catalogHash":"h","cwd":"/w","helperVersion":"0.1","origin":"cli","profile":"core","session":{"appId":"app1","kind":"claude"}}})");
}

TEST(AgentHello, ReadsLeniently) {
  EXPECT_FALSE(AgentHello::fromMeta(std::nullopt));
  EXPECT_FALSE(AgentHello::fromMeta(JSONValue::parse(R"({"tw":"x"})")));
  EXPECT_FALSE(AgentHello::fromMeta(JSONValue::parse(R"({"other":{}})")));
  auto empty = AgentHello::fromMeta(JSONValue::parse(R"({"tw":{}})"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, AgentHello{});
  auto odd = AgentHello::fromMeta(JSONValue::parse(
      R"({"tw":{"origin":5,"session":{"kind":"codex"},"client":{"version":"1"},"cwd":3,"profile":"full"}})"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->origin, "agent:unknown");
  EXPECT_FALSE(odd->session);
  EXPECT_FALSE(odd->client);
  EXPECT_FALSE(odd->cwd);
  EXPECT_EQ(odd->profile, "full");
  auto noVersion = AgentHello::fromMeta(JSONValue::parse(R"({"tw":{"client":{"name":"x"}}})"));
  EXPECT_EQ(noVersion->client, (MCP::ClientInfo{"x", ""}));
  EXPECT_EQ(AgentHello::profileVariable(), "TW_PROFILE");
  EXPECT_EQ(AgentHello::noAutolaunchVariable(), "TW_NO_AUTOLAUNCH");
}

TEST(AgentLanguage, CodesNamesAndInstructions) {
  for (const char* ko : {"ko", "ko-KR", "ko_KR"}) EXPECT_EQ(AgentLanguage::code(std::string(ko)), "ko");
  for (const char* en : {"en", "ja", "KO-kr", ""}) EXPECT_EQ(AgentLanguage::code(std::string(en)), "en");
  EXPECT_EQ(AgentLanguage::code(std::nullopt), "en");
  EXPECT_EQ(AgentLanguage::displayName("ja"), "English");
  std::string reply = AgentLanguage::replyInstruction("ko");
  EXPECT_NE(reply.find("until then Korean (\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4), the language my Tidewell"), std::string::npos);
  EXPECT_NE(AgentLanguage::replyInstruction("en").find("until then English, the language"), std::string::npos);
  std::string conversation = AgentLanguage::conversationInstruction("en");
  EXPECT_EQ(conversation.rfind(AgentLanguage::conversationBase(), 0), 0u);
  EXPECT_TRUE(conversation.ends_with("use English: Tidewell's own screens are in English."));
  for (const auto& text : {reply, conversation}) EXPECT_EQ(text.find('\n'), std::string::npos);
}
