#include "agent-protocol/MCPToolCalls.hpp"

#include "agent-protocol/WireJSON.hpp"

#include <limits>
#include <numeric>

#include <gtest/gtest.h>

using namespace tw;

TEST(MCPPaging, PagesByCursor) {
  std::vector<int> items(250);
  std::iota(items.begin(), items.end(), 0);
  auto first = MCP::page(items, std::nullopt, 100);
  EXPECT_EQ(first.items.front(), 0);
  EXPECT_EQ(first.items.size(), 100u);
  EXPECT_EQ(first.nextCursor, "100");
  auto second = MCP::page(items, first.nextCursor, 100);
  EXPECT_EQ(second.items.front(), 100);
  EXPECT_EQ(second.nextCursor, "200");
  auto third = MCP::page(items, second.nextCursor, 100);
  EXPECT_EQ(third.items.size(), 50u);
  EXPECT_FALSE(third.nextCursor);

  std::vector<int> two(200);
  auto exact = MCP::page(two, std::string("100"), 100);
  EXPECT_EQ(exact.items.size(), 100u);
  EXPECT_FALSE(exact.nextCursor);
  EXPECT_TRUE(MCP::page(std::vector<int>{}, std::nullopt, 100).items.empty());
  auto beyond = MCP::page(items, std::string("99999"), 100);
  EXPECT_TRUE(beyond.items.empty());
  EXPECT_FALSE(beyond.nextCursor);
  EXPECT_EQ(MCP::page(items, std::string("9223372036854775807"), std::numeric_limits<std::int64_t>::max()).items.size(), 0u);
  EXPECT_EQ(MCP::page(items, std::string("1"), std::numeric_limits<std::int64_t>::max()).items.size(), 249u);
}

TEST(MCPPaging, CursorForms) {
  for (const char* good : {"+100", "0100", "-0"}) EXPECT_NO_THROW(MCP::cursorOffset(std::string(good))) << good;
  EXPECT_EQ(MCP::cursorOffset(std::string("+100")), 100);
  for (const char* bad : {"", "10a", "-1", "1e2", " 100", "99999999999999999999"}) {
    try {
      MCP::cursorOffset(std::string(bad));
      ADD_FAILURE() << bad;
    } catch (const JSONRPCError& error) {
      EXPECT_EQ(error, JSONRPCError(-32602, "Invalid params: invalid cursor"));
    }
  }
}

TEST(MCPToolCalls, ReadsCallParams) {
  auto params = MCP::ToolCallParams::fromParams(JSONValue::parse(R"({"name":"x","arguments":null,"_meta":{"progressToken":null}})"));
  EXPECT_EQ(params.arguments, JSONValue::object());
  EXPECT_EQ(params.progressToken, JSONValue());
  EXPECT_EQ(MCP::ToolCallParams::fromParams(params.jsonValue()), params);
  auto expectError = [](std::optional<JSONValue> value, const char* message) {
    try {
      MCP::ToolCallParams::fromParams(value);
      ADD_FAILURE() << message;
    } catch (const JSONRPCError& error) {
      EXPECT_EQ(error.code, -32602);
      EXPECT_EQ(error.message, message);
    }
  };
  expectError(std::nullopt, "Invalid params: tools/call needs params.name");
  expectError(JSONValue::parse(R"({"name":3})"), "Invalid params: tools/call needs params.name");
  expectError(JSONValue::parse(R"({"name":"x","arguments":[]})"), "Invalid params: arguments must be an object");
}

TEST(MCPToolCalls, ResultCarriesValueAsTextAndObjectStructuredContent) {
  JSONValue hi = MCP::callToolResult(JSONValue("hi"), false);
  EXPECT_EQ(hi.encoded(), R"({"content":[{"text":"\"hi\"","type":"text"}],"structuredContent":{"value":"hi"}})");
  EXPECT_EQ((*(*hi["content"]->arrayValue())[0]["text"]->stringValue()).size(), 4u);
  EXPECT_FALSE(MCP::isErrorResult(hi));

  for (const char* json : {R"("hi")", "[1,2]", "null", "7", R"({"value":3})", R"({"a/b":{"c":[1]}})"}) {
    JSONValue value = JSONValue::parse(json);
    EXPECT_EQ(MCP::callToolPayload(MCP::callToolResult(value, false)), value) << json;
  }

  JSONValue error = MCP::callToolResult(JSONValue::object({{"error", JSONValue::object()}}), true);
  EXPECT_TRUE(MCP::isErrorResult(error));
  EXPECT_FALSE(MCP::isErrorResult(JSONValue::parse(R"({"isError":"true"})")));

  JSONValue bad = MCP::callToolResult(JSONValue::object({{"x", JSONValue(std::numeric_limits<double>::quiet_NaN())}}), false);
  EXPECT_EQ(bad.encoded(), R"({"content":[{"text":"{}","type":"text"}],"structuredContent":{}})");

  EXPECT_FALSE(MCP::callToolPayload(JSONValue::parse(R"({"content":[{"type":"text","text":"not json"}]})")));
  EXPECT_EQ(MCP::callToolPayload(JSONValue::parse(R"({"content":[{"type":"text","text":"[1]"}]})")), JSONValue::parse("[1]"));
  EXPECT_EQ(MCP::callToolPayload(JSONValue::parse(R"({"structuredContent":null})")), JSONValue());
}

namespace {

JSONValue nestedArrays(int depth) {
  JSONValue value = JSONValue::array();
  for (int level = 1; level < depth; ++level) value = JSONValue::array({std::move(value)});
  return value;
}

}  // namespace

// The encoded result is written without the codec, so every frame must match the codec's bytes.
TEST(MCPToolCalls, EncodedResultFrameIsTheCodecsFrame) {
  const std::vector<JSONValue> values = {
      JSONValue::parse(R"({"a/b":{"c":[1,2.5,"\u00e9\n\"q\""]},"z":null})"),
      JSONValue("hi \"there\"\t/"),
      JSONValue::parse("[1,{}]"),
      JSONValue(7),
      JSONValue(),
      JSONValue::object({{"x", JSONValue(std::numeric_limits<double>::infinity())}}),
      JSONValue(std::string("bad \xff byte")),
      nestedArrays(509),  // a frame can still carry it
      nestedArrays(510),  // the wrapped content nests one level too deep for a frame
      JSONValue::object({{"deep", nestedArrays(510)}}),
      JSONValue::object({{"deep", nestedArrays(509)}}),
  };
  const std::vector<JSONRPCID> ids = {JSONRPCID::number(-3), JSONRPCID::string("a\"b/\u00e9")};
  for (std::size_t index = 0; index < values.size(); ++index) {
    for (bool isError : {false, true}) {
      for (const JSONRPCID& id : ids) {
        SCOPED_TRACE("value " + std::to_string(index) + (isError ? " as error" : "") + " id " + id.text());
        const JSONValue result = MCP::callToolResult(values[index], isError);
        const MCP::EncodedToolResult encoded = MCP::EncodedToolResult::of(values[index], isError);
        EXPECT_EQ(encoded.responseFrame(id), JSONRPCCodec::encode(JSONRPCResponse{id, result}));
        const auto structured = WireJSON::encode(*result["structuredContent"]);
        ASSERT_TRUE(structured);
        EXPECT_EQ(encoded.structuredText(), *structured);
        EXPECT_EQ(encoded.structuredBytes(), structured->size());
      }
    }
  }
}

TEST(MCPToolCalls, ToolsListResultListsAnnotations) {
  ToolDescriptor tool;
  tool.name = "t";
  JSONValue result = MCP::toolsListResult({tool}, std::nullopt);
  EXPECT_FALSE(result["nextCursor"]);
  EXPECT_EQ((*result["tools"]->arrayValue())[0], tool.mcpJSON());
  EXPECT_EQ(*MCP::toolsListResult({}, std::string("5"))["nextCursor"], JSONValue("5"));
}
