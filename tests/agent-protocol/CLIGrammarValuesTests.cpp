#include <clocale>
#include <cmath>

#include <gtest/gtest.h>

#include "agent-protocol/CLIGrammar.hpp"

using namespace tw;
using Item = SchemaType::ArrayItem;

namespace {

SchemaProperty of(SchemaType type) {
  SchemaProperty property;
  property.name = "p";
  property.type = type;
  return property;
}

std::string coerced(SchemaType type, std::string_view text) {
  return CLIGrammar::coerce(text, of(type), "--p").encoded();
}

std::string failure(SchemaType type, std::string_view text) {
  try {
    CLIGrammar::coerce(text, of(type), "--p");
  } catch (const CLIGrammar::ParseError& error) {
    EXPECT_EQ(error.flag(), "--p");
    return error.message();
  }
  return "(accepted)";
}

}  // namespace

TEST(CLIGrammarValues, Scalars) {
  EXPECT_EQ(coerced(SchemaType::string(), " a "), "\" a \"");
  EXPECT_EQ(coerced(SchemaType::integer(), "+7"), "7");
  EXPECT_EQ(coerced(SchemaType::integer(), "-0"), "0");
  EXPECT_EQ(coerced(SchemaType::integer(), "-9223372036854775808"), "-9223372036854775808");
  for (const char* bad : {"7.0", "0x10", "", "9223372036854775808", " 7", "7 "}) {
    EXPECT_EQ(failure(SchemaType::integer(), bad), "expected an integer") << bad;
  }
  EXPECT_EQ(coerced(SchemaType::number(), "10"), "10");
  EXPECT_EQ(coerced(SchemaType::number(), "10.0"), "10.0");
  EXPECT_EQ(coerced(SchemaType::number(), "1e3"), "1000");
  EXPECT_EQ(coerced(SchemaType::number(), "1.5e3"), "1500.0");
  EXPECT_EQ(CLIGrammar::coerce("1e20", of(SchemaType::number()), "--p").kind(), JSONValue::Kind::Double);
  EXPECT_EQ(coerced(SchemaType::number(), "0x10"), "16");
  for (const char* bad : {"inf", "-Infinity", "nan", "abc", " 1", "1 ", "", "1e999"}) {
    EXPECT_EQ(failure(SchemaType::number(), bad), "expected a finite number") << bad;
  }
  for (const char* yes : {"YES", "Y", "1", "true"}) EXPECT_EQ(coerced(SchemaType::boolean(), yes), "true");
  for (const char* no : {"No", "N", "0", "FALSE"}) EXPECT_EQ(coerced(SchemaType::boolean(), no), "false");
  EXPECT_EQ(failure(SchemaType::boolean(), "maybe"), "expected true/false");
  EXPECT_EQ(coerced(SchemaType::object(), R"({"a":[1]})"), R"({"a":[1]})");
  for (const char* bad : {"5", "[1]", "{"}) EXPECT_EQ(failure(SchemaType::object(), bad), "expected a JSON object");
}

TEST(CLIGrammarValues, NumbersIgnoreTheProcessLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 not installed";
  EXPECT_EQ(coerced(SchemaType::number(), "2.5"), "2.5");
  EXPECT_EQ(failure(SchemaType::number(), "2,5"), "expected a finite number");
  EXPECT_EQ(CLIGrammar::jsonText(JSONValue(2.5)), "2.5");
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(CLIGrammarValues, Lists) {
  auto list = [](Item item, std::string_view text) {
    return JSONValue(CLIGrammar::coerceList(text, of(SchemaType::arrayOf(item)), "--p")).encoded();
  };
  EXPECT_EQ(list(Item::string, "a, b,,c"), R"(["a","b","c"])");
  EXPECT_EQ(list(Item::string, "a, ,b"), R"(["a","","b"])");
  EXPECT_EQ(list(Item::string, "[1,2]"), "[1,2]");
  EXPECT_EQ(list(Item::string, "[a,b]"), R"(["[a","b]"])");
  EXPECT_EQ(list(Item::integer, "1,2,3"), "[1,2,3]");
  EXPECT_EQ(list(Item::integer, ""), "[]");
  EXPECT_EQ(list(Item::integer, ","), "[]");
  EXPECT_EQ(list(Item::number, "1,2.5"), "[1.0,2.5]");
  EXPECT_EQ(list(Item::boolean, "true,no,y"), "[true,false,false]");
  EXPECT_EQ(list(Item::object, R"({"a":1})"), R"([{"a":1}])");
  EXPECT_EQ(list(Item::object, R"([{"a":1},{"b":2}])"), R"([{"a":1},{"b":2}])");
  EXPECT_TRUE(CLIGrammar::coerceList("a", of(SchemaType::string()), "--p").empty());

  auto listFailure = [](Item item, std::string_view text) {
    try {
      CLIGrammar::coerceList(text, of(SchemaType::arrayOf(item)), "--p");
    } catch (const CLIGrammar::ParseError& error) {
      return error.message();
    }
    return std::string("(accepted)");
  };
  EXPECT_EQ(listFailure(Item::integer, "1,x"), "expected integers");
  EXPECT_EQ(listFailure(Item::object, "{"), "expected JSON");
  // JSON text cannot carry these: refused here instead of becoming an unanswerable request.
  EXPECT_EQ(listFailure(Item::number, "1,inf"), "expected numbers");
  EXPECT_EQ(listFailure(Item::number, "nan"), "expected numbers");
  EXPECT_EQ(coerced(SchemaType::arrayOf(Item::integer), "4,5"), "[4,5]");
}
