#include <gtest/gtest.h>

#include "MetadataTestSupport.hpp"
#include "TWDomain/Metadata/CopyValidators.hpp"

using namespace tw;
using tw::test::repeated;
using Severity = ValidationFinding::Severity;

namespace {

std::vector<std::string> rules(const std::vector<ValidationFinding>& findings) {
  std::vector<std::string> out;
  for (const auto& finding : findings) out.push_back(finding.rule);
  return out;
}

}  // namespace

TEST(CopyValidators, CapsOnBothStores) {
  EXPECT_TRUE(CopyValidators::validateField("title", repeated("a", 30), "android").empty());
  auto over = CopyValidators::validateField("title", repeated("a", 31), "android");
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0], (ValidationFinding{Severity::blocker, "title", "31/30 chars — title exceeds the android cap",
                                        std::nullopt, "metadata_char_cap"}));
  auto keywords = CopyValidators::validateField("keywords", repeated("k", 101) + "\n", "ios");
  EXPECT_EQ(keywords.at(0).reason, "101/100 chars — keywords exceeds the ios cap");

  // Android fields get no copy rules.
  EXPECT_TRUE(CopyValidators::validateField("title", "Wow!!! \xF0\x9F\x8C\x8A BEST", "android").empty());

  for (auto [field, platform] : {std::pair{"title", "web"}, std::pair{"changelog/42", "android"},
                                 std::pair{"title", "ios"}}) {
    auto unknown = CopyValidators::validateField(field, "x", platform);
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].rule, "unknown_field");
    EXPECT_EQ(unknown[0].reason,
              "unknown field '" + std::string(field) + "' for platform '" + std::string(platform) + "'");
  }
  EXPECT_EQ(CopyValidators::limit("changelog", "android"), 500);
  EXPECT_EQ(CopyValidators::limit("changelog", "ios"), std::nullopt);
}

TEST(CopyValidators, SymbolRunsAndAllCaps) {
  struct Case {
    std::string text;
    std::vector<std::string> rules;
  } cases[] = {
      {"Wait...", {"asr_2_3_7_symbol_run"}},
      {"Wait..", {}},
      {"Why!?!", {}},
      {"Tilde~~~", {"asr_2_3_7_symbol_run"}},
      {"NEW and FREE", {}},
      {"HELLO2 you", {}},
      {"HELLO-WORLD", {"asr_2_3_7_all_caps", "asr_2_3_7_all_caps"}},
      {"\xE2\x98\x85\xE2\x98\x85\xE2\x98\x85", {"asr_2_3_7_symbol_run", "asr_2_3_7_emoji"}},  // black stars
      {"\xE2\x86\x92\xE2\x86\x92\xE2\x86\x92", {"asr_2_3_7_symbol_run"}},                    // arrows
      {"\xF0\x9F\x8C\x8A and \xF0\x9F\x8F\x84", {"asr_2_3_7_emoji"}},                          // one finding
  };
  for (const auto& c : cases) EXPECT_EQ(rules(CopyValidators::validateField("description", c.text, "ios")), c.rules) << c.text;

  auto caps = CopyValidators::validateField("subtitle", "BEST FREE GAME", "ios");
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_EQ(caps[0].severity, Severity::important);
  EXPECT_EQ(caps[0].reason,
            "all-caps token `BEST` may be flagged as spam under App Store Review Guideline 2.3.7 — consider title-case");
  EXPECT_EQ(caps[1].snippet, "BEST FREE GAME");
  EXPECT_FALSE(CopyValidators::hasBlocker(caps));

  auto emoji = CopyValidators::validateField("description", "Surf \xF0\x9F\x8C\x8A", "ios");
  ASSERT_EQ(emoji.size(), 1u);
  EXPECT_EQ(emoji[0].severity, Severity::polish);
  EXPECT_EQ(emoji[0].reason, "emoji may be flagged under App Store Review Guideline 2.3.7");
}

TEST(CopyValidators, KeywordsRules) {
  auto emoji = CopyValidators::validateField("keywords", "surf,\xF0\x9F\x8C\x8A,\xF0\x9F\x8F\x84", "ios");
  ASSERT_EQ(emoji.size(), 1u);
  EXPECT_EQ(emoji[0].severity, Severity::blocker);
  EXPECT_EQ(emoji[0].rule, "asr_2_3_7_emoji");
  EXPECT_EQ(emoji[0].reason, "emoji in keywords field violates App Store Review Guideline 4.5.3");

  auto marks = CopyValidators::validateField("keywords", "iPhone,iPad,photo", "ios");
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].reason, "Apple trademark `iPhone` is not permitted in the keywords field per Review Guideline 4.5.3");
  EXPECT_EQ(marks[1].snippet, "iPhone,iPad,photo");
  EXPECT_TRUE(CopyValidators::hasBlocker(marks));
  EXPECT_TRUE(CopyValidators::validateField("keywords", "ipad,apple", "ios").empty());
  EXPECT_EQ(rules(CopyValidators::validateField("keywords", "iPadOS", "ios")),
            (std::vector<std::string>{"asr_4_5_3_apple_trademark", "asr_4_5_3_apple_trademark"}));
  EXPECT_EQ(CopyValidators::validateField("keywords", "Machine", "ios").at(0).snippet, "Machine");
  // Not in other fields.
  EXPECT_TRUE(CopyValidators::validateField("description", "Works on iPhone", "ios").empty());
}

TEST(CopyValidators, Snippets) {
  const std::string before = "abcdefghijklmnopqrstuvwxyz";  // 26
  auto middle = CopyValidators::copyRules(before + "!!!" + before, "description", false);
  ASSERT_EQ(middle.size(), 1u);
  EXPECT_EQ(middle[0].snippet, "\xE2\x80\xA6" "opqrstuvwxyz!!!abcdefghijkl\xE2\x80\xA6");

  auto early = CopyValidators::copyRules("Hi!!! " + before, "description", false);
  EXPECT_EQ(early.at(0).snippet, "Hi!!! abcdefghijk\xE2\x80\xA6");

  // 1 + 12 + 60 + 12 + 1 = 86 scalars: cut to 79 and an ellipsis.
  auto longRun = CopyValidators::copyRules(before + repeated(".", 60) + before, "description", false);
  ASSERT_EQ(longRun.size(), 1u);
  EXPECT_EQ(*longRun[0].snippet, "\xE2\x80\xA6" "opqrstuvwxyz" + repeated(".", 60) + "abcdef\xE2\x80\xA6");

  // Offsets are scalars: multi-byte text before the match.
  auto wide = CopyValidators::copyRules(repeated("\xC3\xA9", 20) + "!!!", "description", false);
  EXPECT_EQ(wide.at(0).snippet, "\xE2\x80\xA6" + repeated("\xC3\xA9", 12) + "!!!");
}

TEST(CopyValidators, Replies) {
  EXPECT_TRUE(CopyValidators::validateReply(repeated("r", 350), "android").empty());
  auto over = CopyValidators::validateReply(repeated("r", 351), "android");
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0], (ValidationFinding{Severity::blocker, "body", "351/350 chars — reply exceeds the android cap",
                                        std::nullopt, "review_reply_char_cap"}));
  EXPECT_TRUE(CopyValidators::validateReply(repeated("\xC3\xA9", 5970), "ios").empty());
  try {
    CopyValidators::validateReply("x", "web");
    FAIL();
  } catch (const CopyValidators::CopyValidatorError& error) {
    EXPECT_STREQ(error.what(), "unknown platform 'web'");
  }
}

TEST(CopyValidators, FindingJSON) {
  ValidationFinding withSnippet{Severity::important, "subtitle", "r", "BEST", "asr_2_3_7_all_caps"};
  JSONValue json = withSnippet.toJSON();
  EXPECT_EQ(json["severity"]->stringValue(), "important");
  EXPECT_EQ(ValidationFinding::fromJSON(json), withSnippet);
  ValidationFinding without{Severity::blocker, "title", "r", std::nullopt, "metadata_char_cap"};
  EXPECT_EQ(without.toJSON()["snippet"], nullptr);
  EXPECT_EQ(ValidationFinding::fromJSON(without.toJSON()), without);
  EXPECT_THROW(ValidationFinding::fromJSON(JSONValue::object({{"severity", "fatal"}, {"field", "f"},
                                                              {"reason", "r"}, {"rule", "x"}})),
               JSONDecodeError);
  EXPECT_EQ(severityFromString("polish"), Severity::polish);
  EXPECT_EQ(severityFromString("Polish"), std::nullopt);
}

TEST(CopyValidators, ListingFixtureFindings) {
  // A small listing of copy that breaks each rule once.
  std::vector<std::pair<std::string, std::string>> fields = {
      {"name", "Tide Tracker"},
      {"subtitle", "BEST tides"},
      {"keywords", "tides,iPhone,surf"},
      {"description", "Tides!!! Offline."}};
  auto findings = CopyValidators::validateFields(fields, "ios");
  EXPECT_EQ(rules(findings), (std::vector<std::string>{"asr_2_3_7_all_caps", "asr_4_5_3_apple_trademark",
                                                        "asr_2_3_7_symbol_run"}));
  EXPECT_EQ(findings[1].field, "keywords");
}
