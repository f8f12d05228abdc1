#include <gtest/gtest.h>

#include <cmath>

#include "TWDomain/YAMLDecoder.hpp"

using namespace tw;

TEST(YAMLDecoder, ResolvesPlainScalarsOnly) {
  auto doc = YAMLDecoder::decode(
      "name: 42\n"
      "quoted: \"42\"\n"
      "flag: true\n"
      "off: False\n"
      "nothing: ~\n"
      "empty:\n"
      "ratio: 1.5\n"
      "hex: 0x1F\n"
      "text: hello world\n"
      "version: 1.2.3+4\n"
      "tagged: !!str 7\n"
      "list: [a, 2, null]\n");
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["name"]->intValue(), 42);
  EXPECT_EQ((*doc)["quoted"]->stringValue(), "42");
  EXPECT_EQ((*doc)["flag"]->boolValue(), true);
  EXPECT_EQ((*doc)["off"]->boolValue(), false);
  EXPECT_TRUE((*doc)["nothing"]->isNull());
  EXPECT_TRUE((*doc)["empty"]->isNull());
  EXPECT_EQ((*doc)["ratio"]->kind(), JSONValue::Kind::Double);
  EXPECT_DOUBLE_EQ(*(*doc)["ratio"]->doubleValue(), 1.5);
  EXPECT_EQ((*doc)["hex"]->intValue(), 31);
  EXPECT_EQ((*doc)["text"]->stringValue(), "hello world");
  EXPECT_EQ((*doc)["version"]->stringValue(), "1.2.3+4");
  EXPECT_EQ((*doc)["tagged"]->stringValue(), "7");
  ASSERT_TRUE((*doc)["list"]->arrayValue());
  EXPECT_EQ((*doc)["list"]->arrayValue()->size(), 3u);
}

TEST(YAMLDecoder, EmptyInvalidAndHostileInput) {
  EXPECT_EQ(YAMLDecoder::decode(""), std::nullopt);
  EXPECT_EQ(YAMLDecoder::decode("# only a comment\n"), std::nullopt);
  EXPECT_THROW(YAMLDecoder::decode("a: [1, 2\nb: }"), YAMLError);
  EXPECT_THROW(YAMLDecoder::decode("key: *missing\n"), YAMLError);
  // A "billion laughs" document stops at the node bound instead of exhausting memory.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
  for (char c = 'b'; c <= 'k'; ++c, ++prev)
    bomb += std::string(1, c) + ": &" + c + " [*" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" +
            prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
  EXPECT_THROW(YAMLDecoder::decode(bomb), YAMLError);
  EXPECT_THROW(YAMLDecoder::decode(std::string(2000, '[')), YAMLError);
}

TEST(YAMLDecoder, AliasesAndNumbersIndependentOfLocale) {
  auto doc = YAMLDecoder::decode("base: &b {x: 1}\ncopy: *b\nneg: -3\nbig: 1e3\n");
  ASSERT_TRUE(doc);
  EXPECT_EQ(*(*doc)["copy"], *(*doc)["base"]);
  EXPECT_EQ((*doc)["neg"]->intValue(), -3);
  EXPECT_DOUBLE_EQ(*(*doc)["big"]->doubleValue(), 1000.0);
  EXPECT_TRUE(std::isinf(*YAMLDecoder::resolvePlainScalar("-.inf").doubleValue()));
  EXPECT_EQ(YAMLDecoder::resolvePlainScalar("1,5").stringValue(), "1,5");
}
