#include "TWCore/Regex.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(RegexTests, SearchGroupsAndReplace) {
  Regex re(R"((\w+)@(\w+)?\.com)");
  auto match = re.search("mail bob@example.com now");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->start(), 5u);
  EXPECT_EQ(match->group("mail bob@example.com now", 1), "bob");
  EXPECT_EQ(re.captureCount(), 2u);

  std::string text = "a@b.com, c@d.com";
  EXPECT_EQ(re.replaceAll(text, "<$2:${1}$$>"), 2u);
  EXPECT_EQ(text, "<b:a$>, <d:c$>");
  EXPECT_EQ(Regex("(x)?y").replacingAll("y", "[$1]"), "[]");  // an unset group is empty
  EXPECT_THROW(Regex("(unclosed"), RegexError);
}

TEST(RegexTests, EmptyMatchesAdvanceByWholeCharacters) {
  Regex re("x*");
  EXPECT_EQ(re.replacingAll("aéxb", "-"), "-a-é--b-");
  EXPECT_EQ(re.findAll("").size(), 1u);
}

TEST(RegexTests, OptionsAndUnicode) {
  Regex caseless("straße", {.caseInsensitive = true});
  EXPECT_TRUE(caseless.matches("STRAßE"));
  EXPECT_FALSE(Regex("a.b").matches("a\nb"));
  EXPECT_TRUE(Regex("a.b", {.dotAll = true}).matches("a\nb"));
  EXPECT_TRUE(Regex("^b", {.multiline = true}).matches("a\nb"));
  EXPECT_TRUE(Regex(R"(\bé)").matches(" é"));
}

TEST(RegexTests, DollarIsTheEndOfTheTextUnlessMultiline) {
  EXPECT_TRUE(Regex("^fr-FR$").matches("fr-FR"));
  EXPECT_FALSE(Regex("^fr-FR$").matches("fr-FR\n"));
  EXPECT_FALSE(Regex("^[a-z]+$", {.caseInsensitive = true, .dotAll = true}).matches("ab\n"));
  EXPECT_TRUE(Regex("^a$", {.multiline = true}).matches("b\na\n"));
  EXPECT_TRUE(Regex("\\s+$").matches("ab \n"));  // a line break the pattern itself takes
}

TEST(RegexTests, InvalidUTF8SubjectsAreMatchedAroundTheBadBytes) {
  Regex re("ab+");
  std::string subject = "\xff" "abb\xc3" "ab";
  auto all = re.findAll(subject);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].start(), 1u);
  EXPECT_EQ(all[1].start(), 5u);
}

TEST(RegexTests, LimitsThrow) {
  Regex runaway("(a|aa)+$", {.matchLimit = 1000});
  std::string text = std::string(40, 'a') + "!";
  EXPECT_THROW(runaway.search(text), RegexLimitError);
  EXPECT_THROW(runaway.replaceAll(text, "x"), RegexLimitError);
  EXPECT_EQ(text, std::string(40, 'a') + "!");
}

TEST(RegexTests, UTF8Helpers) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string repaired;
  } cases[] = {
      {"plain", true, "plain"},
      {"caf\xc3\xa9", true, "caf\xc3\xa9"},
      {"a\xff" "b", false, "a\xef\xbf\xbd" "b"},
      {"\xc0\xaf", false, "\xef\xbf\xbd\xef\xbf\xbd"},            // overlong
      {"\xed\xa0\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"x\xe2\x9c", false, "x\xef\xbf\xbd"},                        // truncated at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Regex::isValidUTF8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(Regex::repairedUTF8(c.bytes), c.repaired) << c.bytes;
  }
}

}  // namespace
}  // namespace tw
