#include "agent-protocol/JSONRPCCodec.hpp"

#include <limits>
#include <unordered_set>

#include <gtest/gtest.h>

using namespace tw;

namespace {

JSONRPCError decodeError(std::string_view frame) {
  try {
    JSONRPCCodec::decode(frame);
  } catch (const JSONRPCError& error) {
    return error;
  }
  ADD_FAILURE() << "decoded: " << frame;
  return {};
}

}  // namespace

TEST(JSONRPCCodec, RefusalsCarryFixedTexts) {
  struct Case {
    const char* frame;
    std::int64_t code;
    const char* message;
  } cases[] = {
      {"{nope", -32700, "Parse error: not valid JSON"},
      {"42", -32600, "Invalid request: frame is not a JSON object"},
      {"\"x\"", -32600, "Invalid request: frame is not a JSON object"},
      {"[{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"id\":1}]", -32600,
       "Invalid request: frame is not a JSON object"},
      {R"({"jsonrpc":2.0,"method":"ping"})", -32600, "Invalid request: jsonrpc must be \"2.0\""},
      {R"({"jsonrpc":"2.0.0","method":"ping"})", -32600, "Invalid request: jsonrpc must be \"2.0\""},
      {R"({"method":"ping"})", -32600, "Invalid request: jsonrpc must be \"2.0\""},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", -32600,
       "Invalid request: id must be a string or an integer"},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", -32600,
       "Invalid request: id must be a string or an integer"},
      {R"({"jsonrpc":"2.0","id":{},"method":"ping"})", -32600,
       "Invalid request: id must be a string or an integer"},
      {R"({"jsonrpc":"2.0","id":1,"method":"x","params":[1]})", -32600,
       "Invalid request: params must be an object"},
      {R"({"jsonrpc":"2.0","result":{}})", -32600, "Invalid request: response without id"},
      {R"({"jsonrpc":"2.0","id":1})", -32600,
       "Invalid request: neither a request, a response nor an error"},
      {R"({"jsonrpc":"2.0","id":1,"error":{"message":"m"}})", -32600,
       "Invalid request: neither a request, a response nor an error"},
      {R"({"jsonrpc":"2.0","error":{"code":"x"},"result":1})", -32600, "Invalid request: response without id"},
  };
  for (const auto& c : cases) {
    JSONRPCError error = decodeError(c.frame);
    EXPECT_EQ(error.code, c.code) << c.frame;
    EXPECT_EQ(error.message, c.message) << c.frame;
    EXPECT_FALSE(error.data.has_value());
  }
}

TEST(JSONRPCCodec, DecodesRequestsResponsesAndErrors) {
  auto message = JSONRPCCodec::decode(R"({"jsonrpc":"2.0","id":null,"method":"notifications/initialized"})");
  auto* request = std::get_if<JSONRPCRequest>(&message);
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->isNotification());
  EXPECT_FALSE(request->params.has_value());

  message = JSONRPCCodec::decode(R"({"jsonrpc":"2.0","id":1.0,"method":"x","params":null,"result":3})");
  request = std::get_if<JSONRPCRequest>(&message);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->id, JSONRPCID::number(1));
  ASSERT_TRUE(request->params.has_value());
  EXPECT_TRUE(request->params->isNull());
  EXPECT_EQ(JSONRPCCodec::encode(message), R"({"id":1,"jsonrpc":"2.0","method":"x","params":null})");

  message = JSONRPCCodec::decode(R"({"jsonrpc":"2.0","id":"7","result":{}})");
  auto* response = std::get_if<JSONRPCResponse>(&message);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->id, JSONRPCID::string("7"));
  EXPECT_NE(response->id, JSONRPCID::number(7));

  message = JSONRPCCodec::decode(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601.0}})");
  auto* error = std::get_if<JSONRPCErrorMessage>(&message);
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->id.has_value());
  EXPECT_EQ(error->error.code, -32601);
  EXPECT_EQ(error->error.message, "");
}

TEST(JSONRPCCodec, EncodesWithSortedKeysAndNullErrorId) {
  EXPECT_EQ(JSONRPCCodec::encode(JSONRPCResponse{JSONRPCID::number(3), JSONValue::object({{"a/b", JSONValue(1)}})}),
            R"({"id":3,"jsonrpc":"2.0","result":{"a/b":1}})");
  EXPECT_EQ(JSONRPCCodec::encode(JSONRPCErrorMessage{std::nullopt, JSONRPCError::methodNotFound("x/y")}),
            R"({"error":{"code":-32601,"message":"Method not found: x/y"},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(JSONRPCCodec::encode(JSONRPCRequest::notification("n")), R"({"jsonrpc":"2.0","method":"n"})");
}

TEST(JSONRPCCodec, RoundTripsMessages) {
  JSONValue params = JSONValue::object(
      {{"list", JSONValue::array({JSONValue(1), JSONValue("two"), JSONValue(true), JSONValue()})},
       {"nested", JSONValue::object({{"k", JSONValue::object()}})}});
  std::vector<JSONRPCMessage> messages{
      JSONRPCRequest{JSONRPCID::number(-5), "tools/call", params},
      JSONRPCRequest{JSONRPCID::string("abc"), "ping", std::nullopt},
      JSONRPCResponse{JSONRPCID::number(9), JSONValue()},
      JSONRPCErrorMessage{JSONRPCID::string("e"), JSONRPCError(-32000, "m", params)},
  };
  for (const auto& message : messages) {
    EXPECT_EQ(JSONRPCCodec::decode(JSONRPCCodec::encode(message)), message);
  }
}

TEST(JSONRPCCodec, ValuesJSONCannotCarryBecomeEmptyObjectOrAreRefused) {
  JSONRPCMessage message = JSONRPCResponse{
      JSONRPCID::number(1), JSONValue::object({{"x", JSONValue(std::numeric_limits<double>::infinity())}})};
  EXPECT_EQ(JSONRPCCodec::encode(message), "{}");
  EXPECT_FALSE(JSONRPCCodec::encodeChecked(message).has_value());

  JSONValue deep = JSONValue(1);
  for (int i = 0; i < 600; ++i) deep = JSONValue::array({deep});
  message = JSONRPCResponse{JSONRPCID::number(1), deep};
  EXPECT_EQ(JSONRPCCodec::encode(message), "{}");

  std::string deepFrame = R"({"jsonrpc":"2.0","id":1,"result":)" + std::string(600, '[') + std::string(600, ']') + "}";
  EXPECT_EQ(decodeError(deepFrame).code, JSONRPCError::parseErrorCode);
}

TEST(JSONRPCCodec, IdsAndProgressTokens) {
  JSONValue big(9223372036854775808.0);
  EXPECT_FALSE(JSONRPCID::fromJSON(&big).has_value());
  JSONValue low(-9223372036854775808.0);
  EXPECT_EQ(JSONRPCID::fromJSON(&low), JSONRPCID::number(std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(JSONRPCID::number(12).text(), "12");
  std::unordered_set<JSONRPCID> ids{JSONRPCID::number(1), JSONRPCID::string("1")};
  EXPECT_EQ(ids.size(), 2u);

  JSONRPCRequest request{JSONRPCID::number(1), "x",
                         JSONValue::object({{"_meta", JSONValue::object({{"progressToken", JSONValue("t")}})}})};
  EXPECT_EQ(request.progressToken(), JSONValue("t"));
  request.params = JSONValue::object({{"_meta", JSONValue::object({{"progressToken", JSONValue(1.5)}})}});
  EXPECT_FALSE(request.progressToken().has_value());
}
