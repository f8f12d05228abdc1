#include "agent-protocol/MCP.hpp"

#include <gtest/gtest.h>

#include "agent-protocol/JSONRPCCodec.hpp"

using namespace tw;

TEST(MCP, NegotiatesVersion) {
  EXPECT_EQ(MCP::negotiateVersion(std::string("2025-06-18")), "2025-06-18");
  EXPECT_EQ(MCP::negotiateVersion(std::string("2025-11-25")), "2025-11-25");
  EXPECT_EQ(MCP::negotiateVersion(std::string("2024-11-05")), "2025-11-25");
  EXPECT_EQ(MCP::negotiateVersion(std::string("")), "2025-11-25");
  EXPECT_EQ(MCP::negotiateVersion(std::nullopt), "2025-11-25");
}

TEST(MCP, ReadsInitializeParamsLeniently) {
  EXPECT_EQ(MCP::InitializeParams::fromParams(JSONValue::array({JSONValue(1)})), MCP::InitializeParams{});
  EXPECT_EQ(MCP::InitializeParams::fromParams(std::nullopt), MCP::InitializeParams{});

  auto params = MCP::InitializeParams::fromParams(JSONValue::parse(
      R"({"protocolVersion":5,"clientInfo":{"name":"c","version":2},"capabilities":[],"_meta":{"tw":{}}})"));
  EXPECT_FALSE(params.protocolVersion.has_value());
  EXPECT_EQ(params.clientInfo, (MCP::ClientInfo{"c", ""}));
  EXPECT_EQ(params.capabilities, JSONValue::array());
  EXPECT_EQ(params.meta, JSONValue::parse(R"({"tw":{}})"));

  JSONValue noName = JSONValue::parse(R"({"version":"1"})");
  EXPECT_FALSE(MCP::ClientInfo::fromJSON(&noName).has_value());

  EXPECT_EQ(MCP::InitializeParams{}.jsonValue().encoded(), R"({"capabilities":{},"protocolVersion":"2025-11-25"})");
}

TEST(MCP, WritesInitializeResult) {
  EXPECT_EQ(MCP::initializeResult("2025-06-18", "tidewell", "1.0", "hi", std::nullopt).encoded(),
            R"({"capabilities":{"logging":{},"prompts":{"listChanged":false},)"
            R"("resources":{"listChanged":false,"subscribe":false},"tools":{"listChanged":true}},)"
            R"("instructions":"hi","protocolVersion":"2025-06-18","serverInfo":{"name":"tidewell","version":"1.0"}})");
  auto withMeta = MCP::initializeResult("v", "n", "1", "i", JSONValue::object({{"tw", JSONValue::object()}}));
  EXPECT_TRUE(withMeta["_meta"]);
}

TEST(MCP, PromptAndResourcePayloads) {
  MCP::PromptDescriptor bare{"p", std::nullopt, "d", {}};
  EXPECT_EQ(bare.jsonValue().encoded(), R"({"arguments":[],"description":"d","name":"p"})");
  MCP::PromptDescriptor full{"p", "T", "d", {{"a", "ad", false}}};
  EXPECT_EQ(MCP::promptsListResult({full}, std::string("100")).encoded(),
            R"({"nextCursor":"100","prompts":[{"arguments":[{"description":"ad","name":"a","required":false}],)"
            R"("description":"d","name":"p","title":"T"}]})");
  EXPECT_EQ(MCP::promptsGetResult(std::nullopt, "go").encoded(),
            R"({"messages":[{"content":{"text":"go","type":"text"},"role":"user"}]})");
  MCP::ResourceTemplate templ{"tw://app/{id}", "app", std::nullopt, "d", "application/json"};
  EXPECT_EQ(MCP::resourceTemplatesListResult({templ}).encoded(),
            R"({"resourceTemplates":[{"description":"d","mimeType":"application/json","name":"app","uriTemplate":"tw://app/{id}"}]})");
  EXPECT_EQ(MCP::resourcesReadResult("tw://x", "text/plain", "t").encoded(),
            R"({"contents":[{"mimeType":"text/plain","text":"t","uri":"tw://x"}]})");
}

TEST(MCP, CancellationAndProgress) {
  EXPECT_FALSE(MCP::CancelledParams::fromParams(std::nullopt));
  EXPECT_FALSE(MCP::CancelledParams::fromParams(JSONValue::parse(R"({"requestId":true})")));
  EXPECT_FALSE(MCP::CancelledParams::fromParams(JSONValue::parse(R"({"reason":"x"})")));
  auto cancelled = MCP::CancelledParams::fromParams(JSONValue::parse(R"({"requestId":3.0,"reason":7})"));
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->requestId, JSONRPCID::number(3));
  EXPECT_FALSE(cancelled->reason);

  auto progress = MCP::progressNotification(JSONValue("tok"), 0.5);
  EXPECT_TRUE(progress.isNotification());
  EXPECT_EQ(JSONRPCCodec::encode(progress),
            R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progress":0.5,"progressToken":"tok"}})");
}
