#include "TWDomain/Questionnaires/OrderedJSON.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tw {
namespace {

std::string parseFailure(std::string_view text) {
  try {
    OrderedJSON::parse(text);
  } catch (const OrderedJSON::ParseError& error) {
    return error.message;
  }
  return "<parsed>";
}

TEST(OrderedJSONTest, ParseErrorsCarryScalarPositions) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"[1,]", "bad number at 3"},
      {R"({"a":1,})", "expected '\"' at 7"},
      {"[1 2]", "expected ']' at 3"},
      {"   ", "unexpected end of input"},
      {"", "unexpected end of input"},
      {"12 x", "trailing content"},
      {R"("abc)", "unterminated string"},
      {"\"a\\", "unterminated escape"},
      {R"("\q")", "bad escape \\q"},
      {R"("\u12G4")", "bad \\u escape"},
      {"tru", "unexpected end of input"},
      {"trux", "expected 'e' at 3"},
      {"[\"é\" x]", "expected ']' at 5"},
      {R"({"a" 1})", "expected ':' at 5"},
      {"1e400", "bad number '1e400'"},
      {"1-2", "bad number '1-2'"},
      {"-", "bad number '-'"},
      {"1e", "bad number '1e'"},
      {"\xEF\xBB\xBF{}", "bad number at 0"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(parseFailure(text), message) << text;
}

TEST(OrderedJSONTest, NumbersKeepTheirLexicalCase) {
  EXPECT_EQ(OrderedJSON::parse("-0"), OrderedJSON(std::int64_t{0}));
  EXPECT_EQ(OrderedJSON::parse("007"), OrderedJSON(std::int64_t{7}));
  EXPECT_EQ(OrderedJSON::parse("+5"), OrderedJSON(std::int64_t{5}));
  EXPECT_EQ(OrderedJSON::parse("9223372036854775808"), OrderedJSON(9223372036854775808.0));
  EXPECT_EQ(OrderedJSON::parse("-9223372036854775808"), OrderedJSON(std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(OrderedJSON::parse("1."), OrderedJSON(1.0));
  EXPECT_EQ(OrderedJSON::parse(".5"), OrderedJSON(0.5));
  EXPECT_FALSE(OrderedJSON::parse("1") == OrderedJSON::parse("1.0"));

  const std::vector<std::pair<std::string, std::string>> roundTrips{
      {"1.0", "1.0"}, {"1", "1"}, {"1e2", "100.0"}, {"-0.0", "-0.0"}, {"0.1", "0.1"}, {"2.5", "2.5"},
      {"100000", "100000"}, {"1e16", "1e+16"}};
  for (const auto& [text, written] : roundTrips) EXPECT_EQ(OrderedJSON::parse(text).serialized(), written) << text;
  EXPECT_EQ(OrderedJSON(std::nan("")).serialized(), "null");
}

TEST(OrderedJSONTest, DuplicateKeysKeepTheFirstPlaceAndTheLastValue) {
  const OrderedJSON value = OrderedJSON::parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_EQ(value.objectPairs()->size(), 2u);
  EXPECT_EQ(value.objectPairs()->at(0).first, "b");
  EXPECT_EQ(*value.value("b"), OrderedJSON(std::int64_t{3}));
  EXPECT_FALSE(OrderedJSON::parse(R"({"a":1,"b":2})") == OrderedJSON::parse(R"({"b":2,"a":1})"));
}

TEST(OrderedJSONTest, SurrogateEscapes) {
  EXPECT_EQ(*OrderedJSON::parse(R"("\ud83d\ude00")").stringValue(), "\U0001F600");
  EXPECT_EQ(*OrderedJSON::parse(R"("\ud83d")").stringValue(), "\uFFFD");
  EXPECT_EQ(*OrderedJSON::parse(R"("\ud83dx")").stringValue(), "\uFFFDx");
  EXPECT_EQ(*OrderedJSON::parse(R"("\ud83d\u0041")").stringValue(), "\uFFFDA");
  EXPECT_EQ(*OrderedJSON::parse(R"("\ude00")").stringValue(), "\uFFFD");
}

TEST(OrderedJSONTest, WritesTheFixedTwoSpaceLayout) {
  OrderedJSON document = OrderedJSON::object();
  document.setValue(OrderedJSON::object({{"archetype", OrderedJSON("utility_app")}}), "meta");
  document.setValue(OrderedJSON(OrderedJSON::Array{OrderedJSON(std::int64_t{1}), OrderedJSON(2.5)}), "list");
  document.setValue(OrderedJSON::object(), "empty");
  EXPECT_EQ(document.serialized(),
            "{\n  \"meta\": {\n    \"archetype\": \"utility_app\"\n  },\n  \"list\": [\n    1,\n    2.5\n  ],\n"
            "  \"empty\": {}\n}");
  EXPECT_EQ(OrderedJSON::quoted("\t/é\x01\"\\"), "\"\\t/é\\u0001\\\"\\\\\"");
}

TEST(OrderedJSONTest, PrettyTextWritesWholeDoublesWithoutAFraction) {
  const OrderedJSON nested = OrderedJSON::parse(R"({"b":[3.0,2.5,true,null,[],{}],"a":{"x":-4}})");
  EXPECT_EQ(nested.prettyText(),
            "{\n  \"b\": [\n    3,\n    2.5,\n    true,\n    null,\n    [],\n    {}\n  ],\n  \"a\": {\n"
            "    \"x\": -4\n  }\n}");
  struct Case {
    OrderedJSON value;
    const char* text;
  };
  const Case cases[] = {
      {OrderedJSON(1.0), "1"},
      {OrderedJSON(-0.0), "-0"},
      {OrderedJSON(9999999999999998.0), "9999999999999998"},
      {OrderedJSON(1e16), "1e+16"},
      {OrderedJSON(0.1), "0.1"},
      {OrderedJSON(std::numeric_limits<double>::infinity()), "null"},
      {OrderedJSON(std::int64_t{42}), "42"},
      {OrderedJSON("a\"b"), "\"a\\\"b\""},
      {OrderedJSON::object(), "{}"},
      {OrderedJSON(OrderedJSON::Array{}), "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.prettyText(), c.text) << c.text;
  // The stored layout keeps its fraction.
  EXPECT_EQ(OrderedJSON(1.0).serialized(), "1.0");
}

TEST(OrderedJSONTest, MemberEditsKeepOrder) {
  OrderedJSON value = OrderedJSON::parse(R"({"a":1,"b":2,"c":3})");
  value.setValue(OrderedJSON("x"), "b");
  value.setValue(std::nullopt, "a");
  value.setValue(std::nullopt, "missing");
  value.setValue(OrderedJSON(true), "d");
  EXPECT_EQ(value, OrderedJSON::parse(R"({"b":"x","c":3,"d":true})"));
  OrderedJSON text("s");
  text.setValue(OrderedJSON(1), "k");
  EXPECT_EQ(text, OrderedJSON("s"));
}

TEST(OrderedJSONTest, DeepNestingIsRefusedWithoutOverflowingTheStack) {
  const std::string deep(100000, '[');
  EXPECT_EQ(parseFailure(deep).rfind("nesting deeper than 512", 0), 0u);
  EXPECT_NO_THROW(OrderedJSON::parse(std::string(512, '[') + std::string(512, ']')));
}

TEST(OrderedJSONTest, ConvertsToAndFromTheSharedTree) {
  const OrderedJSON value = OrderedJSON::parse(R"({"z":[1,2.5,null,"s"],"a":{"k":true}})");
  EXPECT_EQ(value.jsonValue(), JSONValue::parse(R"({"a":{"k":true},"z":[1,2.5,null,"s"]})"));
  EXPECT_EQ(OrderedJSON::fromJSONValue(value.jsonValue()).objectPairs()->front().first, "a");
}

}  // namespace
}  // namespace tw
