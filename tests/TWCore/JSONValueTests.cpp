#include "TWCore/JSONValue.hpp"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <list>
#include <set>
#include <unordered_map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TWCore/ISODate.hpp"

namespace tw {
namespace {

TEST(JSONValueTest, IntValueAcceptsOnlyIntegralDoublesInRange) {
  struct Case {
    JSONValue value;
    std::optional<std::int64_t> expected;
  };
  const double twoTo63 = 9223372036854775808.0;
  const std::vector<Case> cases = {
      {JSONValue(7), 7},
      {JSONValue(7.0), 7},
      {JSONValue(7.5), std::nullopt},
      {JSONValue(twoTo63), std::nullopt},
      {JSONValue(-twoTo63), std::numeric_limits<std::int64_t>::min()},
      {JSONValue(std::nan("")), std::nullopt},
      {JSONValue(std::numeric_limits<double>::infinity()), std::nullopt},
      {JSONValue("42"), std::nullopt},
      {JSONValue(true), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.intValue(), c.expected) << c.value.encoded();
}

TEST(JSONValueTest, AccessorsDoNotCoerceBetweenCases) {
  EXPECT_EQ(JSONValue(1).boolValue(), std::nullopt);
  EXPECT_EQ(JSONValue("true").boolValue(), std::nullopt);
  EXPECT_EQ(JSONValue(1).stringValue(), std::nullopt);
  EXPECT_EQ(JSONValue(3).doubleValue(), 3.0);
  const JSONValue array = JSONValue::array({1, 2});
  EXPECT_EQ(array["a"], nullptr);
  const JSONValue object = JSONValue::object({{"a", 1}});
  ASSERT_NE(object["a"], nullptr);
  EXPECT_EQ(*object["a"], JSONValue(1));
  EXPECT_EQ(object["b"], nullptr);
  EXPECT_EQ(object.arrayValue(), nullptr);
}

TEST(JSONValueTest, EqualityFollowsCasesAndIEEE) {
  EXPECT_NE(JSONValue(1), JSONValue(1.0));
  EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
  const JSONValue nan(std::nan(""));
  EXPECT_FALSE(nan == nan);
  EXPECT_EQ(JSONValue(), JSONValue(nullptr));
  EXPECT_NE(JSONValue::array({1, 2}), JSONValue::array({2, 1}));

  JSONValue a, b;
  a.set("z", 1);
  a.set("a", JSONValue::array({true, nullptr}));
  b.set("a", JSONValue::array({true, nullptr}));
  b.set("z", 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.encoded(), b.encoded());
  EXPECT_EQ(a.encoded(), R"({"a":[true,null],"z":1})");
}

TEST(JSONValueTest, ParsesScalarsAndKeepsNumberKinds) {
  EXPECT_EQ(JSONValue::parse("true").kind(), JSONValue::Kind::Bool);
  EXPECT_EQ(JSONValue::parse("1").kind(), JSONValue::Kind::Int);
  EXPECT_EQ(JSONValue::parse("1.0").kind(), JSONValue::Kind::Double);
  EXPECT_EQ(JSONValue::parse("1e2").kind(), JSONValue::Kind::Double);
  EXPECT_NE(JSONValue::parse("1"), JSONValue::parse("1.0"));
  EXPECT_EQ(JSONValue::parse("null"), JSONValue());
  EXPECT_EQ(JSONValue::parse(R"("a/b")"), JSONValue("a/b"));
  EXPECT_EQ(JSONValue::parse("-9223372036854775808"), JSONValue(std::numeric_limits<long long>::min()));
  EXPECT_EQ(JSONValue::parse("9223372036854775807"), JSONValue(std::numeric_limits<long long>::max()));
  // Past the signed 64-bit range: the nearest double.
  EXPECT_EQ(JSONValue::parse("18446744073709551615"), JSONValue(18446744073709551615.0));
  EXPECT_EQ(JSONValue::parse("-9223372036854775809").kind(), JSONValue::Kind::Double);
  EXPECT_EQ(JSONValue::parse("123456789012345678901234567890").kind(), JSONValue::Kind::Double);
}

TEST(JSONValueTest, ParseRejectsMalformedInputWithReaderMessage) {
  for (const char* bad : {"", "{", R"({"a":1,})", "[1 2]", "NaN", "tru", "\"\xff\"", "1 2"}) {
    try {
      JSONValue::parse(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const JSONParseError& error) {
      EXPECT_NE(std::string(error.what()).find("parse error"), std::string::npos) << error.what();
    }
  }
}

TEST(JSONValueTest, NestingLimitHoldsBothWays) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NO_THROW(JSONValue::parse(nested(JSONValue::kMaxDepth)));
  EXPECT_THROW(JSONValue::parse(nested(JSONValue::kMaxDepth + 1)), JSONParseError);
  // Far deeper than any stack could walk: refused before anything recursive runs.
  EXPECT_THROW(JSONValue::parse(std::string(1'000'000, '[')), JSONParseError);
  EXPECT_THROW(JSONValue::parse(std::string(100'000, '{') ), JSONParseError);

  JSONValue value = JSONValue::parse(nested(JSONValue::kMaxDepth));
  EXPECT_EQ(value.encoded(), nested(JSONValue::kMaxDepth));
  JSONValue deeper = JSONValue::array({value});
  EXPECT_THROW(deeper.encoded(), JSONEncodeError);
  EXPECT_THROW(deeper.toNlohmann(), JSONEncodeError);
  EXPECT_THROW(JSONValue::fromNlohmann(nlohmann::json::parse(nested(JSONValue::kMaxDepth + 1))), JSONParseError);
}

TEST(JSONValueTest, EncodesDoublesReadablyAndNonFiniteAsNull) {
  struct Case {
    double value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1.0, "1.0"}, {-0.0, "-0.0"}, {0.1, "0.1"}, {1.5, "1.5"}, {1e300, "1e+300"}, {123456789.0, "123456789.0"},
      {std::nan(""), "null"}, {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(JSONValue(c.value).encoded(), c.text);
  for (double d : {0.1, 1.0 / 3.0, 1e-300, 5e-324, 1.7976931348623157e308, -2.5}) {
    JSONValue back = JSONValue::parse(JSONValue(d).encoded());
    EXPECT_EQ(back.kind(), JSONValue::Kind::Double);
    EXPECT_EQ(*back.doubleValue(), d);
  }

  JSONValue object = JSONValue::object({{"n", std::nan("")}});
  EXPECT_EQ(object.encoded(), R"({"n":null})");
  EXPECT_EQ(*JSONValue::parse(object.encoded())["n"], JSONValue());
}

TEST(JSONValueTest, NumbersIgnoreTheCLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  const std::string text = JSONValue::object({{"d", 1.5}, {"i", 1234567}}).encoded(true);
  const JSONValue back = JSONValue::parse(R"({"d": 2.25})");
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, "{\n  \"d\" : 1.5,\n  \"i\" : 1234567\n}");
  EXPECT_EQ(*back["d"], JSONValue(2.25));
}

TEST(JSONValueTest, WritesPrettyAndCompactForms) {
  const JSONValue value = JSONValue::object({
      {"url", "https://example.com/a/b"},
      {"list", JSONValue::array({1, JSONValue::object({{"x", false}}), JSONValue::array()})},
      {"empty", JSONValue::object()},
  });
  EXPECT_EQ(value.encoded(), R"({"empty":{},"list":[1,{"x":false},[]],"url":"https://example.com/a/b"})");
  EXPECT_EQ(value.encoded(true),
            "{\n"
            "  \"empty\" : {},\n"
            "  \"list\" : [\n"
            "    1,\n"
            "    {\n"
            "      \"x\" : false\n"
            "    },\n"
            "    []\n"
            "  ],\n"
            "  \"url\" : \"https://example.com/a/b\"\n"
            "}");
  EXPECT_EQ(JSONValue("a/b").encoded(true), R"("a/b")");
  EXPECT_EQ(JSONValue::parse(value.encoded(true)), value);
}

TEST(JSONValueTest, EscapesTextsAndReplacesInvalidUTF8) {
  EXPECT_EQ(JSONValue("q\"b\\n\n\t\x01").encoded(), R"("q\"b\\n\n\t\u0001")");
  EXPECT_EQ(JSONValue("grüß €").encoded(), "\"grüß €\"");
  EXPECT_EQ(JSONValue("a\xff" "b").encoded(), "\"a\xEF\xBF\xBD" "b\"");
  JSONValue keyed;
  keyed.set("k\xc3", 1);
  EXPECT_EQ(keyed.encoded(), "{\"k\xEF\xBF\xBD\":1}");
  const JSONValue text("line\nquote\" \xe2\x9c\x93");
  EXPECT_EQ(JSONValue::parse(text.encoded()), text);
}

TEST(JSONValueTest, ConvertsToAndFromNlohmann) {
  const JSONValue value = JSONValue::object({{"a", JSONValue::array({1, 2.5, "x", nullptr, true})},
                                             {"n", std::numeric_limits<double>::infinity()}});
  const nlohmann::json json = value.toNlohmann();
  EXPECT_TRUE(json["a"][0].is_number_integer());
  EXPECT_TRUE(json["a"][1].is_number_float());
  EXPECT_TRUE(json["n"].is_null());
  const JSONValue back = JSONValue::fromNlohmann(json);
  EXPECT_EQ(*back["a"], *value["a"]);
  EXPECT_EQ(*back["n"], JSONValue());
  EXPECT_EQ(JSONValue::fromNlohmann(nlohmann::json(std::uint64_t{5})), JSONValue(5));
  EXPECT_THROW(JSONValue::fromNlohmann(nlohmann::json::binary({1, 2})), JSONParseError);
}

TEST(JSONValueTest, CopiesAreIndependent) {
  JSONValue original = JSONValue::object({{"list", JSONValue::array({1})}});
  JSONValue copy = original;
  original.mutableObject()->at("list").push(2);
  original.set("more", "x");
  EXPECT_EQ(copy, JSONValue::object({{"list", JSONValue::array({1})}}));
  EXPECT_THROW(JSONValue(1).set("a", 1), std::logic_error);
}

// Reflection fixtures.
enum class Colour { red, green };
std::string toString(Colour colour) { return colour == Colour::red ? "red" : "green"; }
enum class Level : int { low = 1, high = 5 };

struct Record {
  std::string name = "n";
  JSONValue toJSON() const { return JSONValue::object({{"record_name", name}}); }
};
struct Broken {
  JSONValue toJSON() const { throw std::runtime_error("no"); }
};
struct Opaque {
  int hidden = 1;
};
struct Shaped {
  int a = 1;
  std::string b = "x";
};
}  // namespace

template <>
struct JSONReflector<Shaped> {
  static JSONValue reflect(const Shaped& value, int depth) {
    return JSONValue::object({{"a", reflectAt(value.a, depth + 1)}, {"b", reflectAt(value.b, depth + 1)}});
  }
};

namespace {

TEST(JSONReflectTest, ConvertsKnownKinds) {
  using namespace std::chrono;
  const Instant instant = sys_days{year{2024} / 5 / 1} + 12h + 30min + 45s + 678ms;
  const std::vector<std::byte> bytes{std::byte{'h'}, std::byte{'i'}, std::byte{'!'}, std::byte{0xff}};
  struct Case {
    JSONValue actual;
    JSONValue expected;
  };
  const std::vector<Case> cases = {
      {reflect(JSONValue::array({1})), JSONValue::array({1})},
      {reflect(std::optional<int>()), JSONValue()},
      {reflect(std::optional<int>(5)), JSONValue(5)},
      {reflect(true), JSONValue(true)},
      {reflect(std::uint64_t{7}), JSONValue(7)},
      {reflect(std::numeric_limits<std::uint64_t>::max()), JSONValue(18446744073709551615.0)},
      {reflect(1.5f), JSONValue(1.5)},
      {reflect(std::numeric_limits<float>::infinity()), JSONValue()},
      {reflect(std::nan("")), JSONValue()},
      {reflect("text"), JSONValue("text")},
      {reflect(std::string_view("sv")), JSONValue("sv")},
      {reflect(instant), JSONValue("2024-05-01T12:30:45Z")},
      {reflect(std::filesystem::path("/tmp/a b/c.txt")), JSONValue("/tmp/a b/c.txt")},
      {reflect(bytes), JSONValue("aGkh/w==")},
      {reflect(Colour::green), JSONValue("green")},
      {reflect(Level::high), JSONValue(5)},
      {reflect(Record{"r"}), JSONValue::object({{"record_name", "r"}})},
      {reflect(Shaped{}), JSONValue::object({{"a", 1}, {"b", "x"}})},
      {reflect(std::vector<Record>{{"a"}}), JSONValue::array({JSONValue::object({{"record_name", "a"}})})},
      {reflect(std::set<int>{3, 1}), JSONValue::array({1, 3})},
      {reflect(std::list<std::string>{"x"}), JSONValue::array({"x"})},
      {reflect(std::map<std::string, int>{{"b", 2}, {"a", 1}}), JSONValue::object({{"a", 1}, {"b", 2}})},
      {reflect(std::map<int, std::string>{{2, "two"}, {1, "one"}}),
       JSONValue::array({JSONValue::array({1, "one"}), JSONValue::array({2, "two"})})},
      {reflect(std::pair<int, std::string>{1, "x"}), JSONValue::object({{"0", 1}, {"1", "x"}})},
      {reflect(std::variant<int, std::string>("v")), JSONValue("v")},
      {reflect(std::make_shared<int>(3)), JSONValue(3)},
      {reflect(std::shared_ptr<int>()), JSONValue()},
      {reflect(nullptr), JSONValue()},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i << ": " << cases[i].actual.encoded();
  }
}

TEST(JSONReflectTest, FallsBackToDescriptions) {
  EXPECT_EQ(reflect(Opaque{}), JSONValue("tw::(anonymous namespace)::Opaque"));
  // A record whose own encoding fails still gives something.
  EXPECT_EQ(reflect(Broken{}).kind(), JSONValue::Kind::String);
  std::unordered_map<std::string, Opaque> map{{"k", {}}};
  EXPECT_EQ(reflect(map)["k"]->kind(), JSONValue::Kind::String);
}

// A list of lists, nested at run time (a nested std::vector type 30 deep has a name too long to
// compile).
struct Deep : std::vector<Deep> {};
Deep nestedList(int depth) {
  Deep list;
  if (depth > 1) list.push_back(nestedList(depth - 1));
  return list;
}

TEST(JSONReflectTest, DeepValuesTurnIntoText) {
  // 30 lists deep: structure down to depth 23, the list at depth 24 as text.
  const JSONValue tree = reflect(nestedList(30));
  const JSONValue* node = &tree;
  for (int depth = 0; depth < 24; ++depth) {
    ASSERT_NE(node->arrayValue(), nullptr) << "depth " << depth;
    ASSERT_EQ(node->arrayValue()->size(), 1u);
    node = &node->arrayValue()->front();
  }
  EXPECT_EQ(*node, JSONValue("[[[[[[]]]]]]"));
}

struct Cycle {
  std::shared_ptr<Cycle> next;
};
}  // namespace

template <>
struct JSONReflector<Cycle> {
  static JSONValue reflect(const Cycle& value, int depth) {
    return JSONValue::object({{"next", reflectAt(value.next, depth + 1)}});
  }
};

namespace {
TEST(JSONReflectTest, CyclicGraphsEnd) {
  auto node = std::make_shared<Cycle>();
  node->next = node;
  const JSONValue tree = reflect(*node);
  EXPECT_EQ(tree.kind(), JSONValue::Kind::Object);
  node->next.reset();
}

TEST(JSONValueTest, BridgesTypedRecords) {
  struct Point {
    int x = 0;
    JSONValue toJSON() const { return JSONValue::object({{"x", x}}); }
    static Point fromJSON(const JSONValue& value) {
      const JSONValue* x = value["x"];
      if (!x || !x->intValue()) throw JSONDecodeError("missing x");
      return {static_cast<int>(*x->intValue())};
    }
  };
  const JSONValue tree = JSONValue::encoding(Point{4});
  EXPECT_EQ(tree.encoded(), R"({"x":4})");
  EXPECT_EQ(tree.decode<Point>().x, 4);
  EXPECT_THROW(JSONValue("x").decode<Point>(), JSONDecodeError);
}

}  // namespace
}  // namespace tw
