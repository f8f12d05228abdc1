#include <gtest/gtest.h>

#include "MetadataTestSupport.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"

using namespace tw;
using tw::test::repeated;

namespace {
const std::string kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kPunctuationWarning =
    "contains runs of repeated punctuation — App Store review may flag as spam per guideline 2.3.7";
const std::string kEmojiWarning = "contains emoji — App Store review may flag per guideline 2.3.7";
}  // namespace

TEST(MetadataField, CharCountIsScalarsWithoutTrailingLineBreaks) {
  struct Case {
    std::string text;
    std::int64_t count;
  } cases[] = {
      {"", 0},
      {"Hello\n", 5},
      {"Hello\r\n\r\n", 5},
      {"\n\n", 0},
      {"a\nb", 3},
      {"Hello \t", 7},                                   // only CR and LF are dropped
      {"Hello\xE2\x80\xA8", 6},                          // U+2028 stays
      {"\nHello", 6},                                    // nothing at the start
      {repeated("\xC3\xA9", 30), 30},                    // precomposed e-acute
      {repeated("e\xCC\x81", 30), 60},                   // e + combining accent
      {"\xE2\x9D\xA4\xEF\xB8\x8F", 2},                   // heart + variation selector
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 2},           // flag: two regional indicators
      {"\xF0\x9F\x8C\x8A", 1},                           // one emoji outside the BMP
  };
  for (const auto& c : cases) EXPECT_EQ(MetadataField::charCount(c.text), c.count) << c.text;
  EXPECT_EQ(MetadataStore::trimTrailingNewlines("a \r\n\n\r"), "a ");
}

TEST(MetadataField, MakeFieldMeasuresContent) {
  MetadataField empty = MetadataStore::makeField("", 30, Platform::ios);
  EXPECT_EQ(empty.charLen, 0);
  EXPECT_EQ(empty.byteLen, 0);
  EXPECT_EQ(empty.hash, kEmptyHash);
  EXPECT_TRUE(empty.warnings.empty());

  MetadataField title = MetadataStore::makeField("Title\n", 30, Platform::android);
  EXPECT_EQ(title.content, "Title\n");
  EXPECT_EQ(title.charLen, 5);
  EXPECT_EQ(title.byteLen, 6);
  EXPECT_EQ(title.limit, 30);
  EXPECT_EQ(title.hash.size(), 64u);
  EXPECT_NE(title.hash, MetadataStore::contentHash("Title"));
  EXPECT_EQ(MetadataStore::contentHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  MetadataField full = MetadataStore::makeField(repeated("x", 30) + "\r\n", 30, Platform::android);
  EXPECT_EQ(full.charLen, 30);
  EXPECT_LE(full.charLen, full.limit);
}

TEST(MetadataField, CopyWarningsOnIosOnly) {
  struct Case {
    std::string text;
    std::vector<std::string> warnings;
  } cases[] = {
      {"Best \xE2\x98\x85\xE2\x98\x85\xE2\x98\x85 app", {kEmojiWarning, kPunctuationWarning}},  // U+2605 x3
      {"Best \xE2\x98\x85\xE2\x98\x85 app", {kEmojiWarning}},  // two stars: U+2605 is in the emoji range only
      {"Wait...", {kPunctuationWarning}},
      {"Wow!!!", {kPunctuationWarning}},
      {"***", {kPunctuationWarning}},
      {"Wow!!", {}},
      {"Why!?!", {}},
      {"Love \xE2\x9D\xA4", {kEmojiWarning}},  // U+2764
      {"Keycap 1\xE2\x83\xA3", {kEmojiWarning}},
      {"\xF0\x9F\x8C\x8A Surf!!!", {kEmojiWarning, kPunctuationWarning}},
      {"Plain text.\n\n\n", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MetadataStore::copyWarnings(c.text), c.warnings) << c.text;
    EXPECT_EQ(MetadataStore::makeField(c.text, 30, Platform::ios).warnings, c.warnings) << c.text;
    EXPECT_TRUE(MetadataStore::makeField(c.text, 30, Platform::android).warnings.empty()) << c.text;
  }
}

TEST(MetadataField, JSONFormHasExactlySixKeys) {
  MetadataField field = MetadataStore::makeField("Hi!!!", 30, Platform::ios);
  JSONValue json = field.toJSON();
  ASSERT_TRUE(json.objectValue());
  EXPECT_EQ(json.objectValue()->size(), 6u);
  EXPECT_EQ(json["charLen"]->kind(), JSONValue::Kind::Int);
  EXPECT_EQ(json["warnings"]->arrayValue()->size(), 1u);
  EXPECT_EQ(MetadataField::fromJSON(json), field);

  for (const char* key : {"content", "charLen", "byteLen", "limit", "hash", "warnings"}) {
    JSONValue missing = json;
    missing.mutableObject()->erase(key);
    EXPECT_THROW(MetadataField::fromJSON(missing), JSONDecodeError) << key;
  }
}

TEST(MetadataField, MaskedKeepsMeasuresAndHidesText) {
  MetadataField secret = MetadataStore::makeField("hunter2", 100, Platform::ios);
  MetadataField masked = secret.masked();
  EXPECT_EQ(masked.content, "(redacted)");
  EXPECT_EQ(masked.hash, secret.hash);
  EXPECT_EQ(masked.charLen, 7);
  EXPECT_EQ(MetadataStore::makeField("", 100, Platform::ios).masked().content, "");
}

TEST(MetadataFieldTables, LimitsAndFiles) {
  EXPECT_EQ(MetadataFieldTables::androidFiles().at("short"), "short_description.txt");
  EXPECT_EQ(MetadataFieldTables::androidFiles().count("changelog"), 0u);
  EXPECT_EQ(MetadataFieldTables::androidLimits().at("changelog"), 500);
  EXPECT_EQ(MetadataFieldTables::iosFiles().at("promotional_text"), "promotional_text.txt");
  EXPECT_EQ(MetadataFieldTables::iosLimits().at("keywords"), 100);
  EXPECT_EQ(MetadataFieldTables::iosGlobalLimits().at("copyright"), 100);
  EXPECT_EQ(MetadataFieldTables::reviewLimits().at("email_address"), 254);
  EXPECT_EQ(MetadataFieldTables::reviewLimits().at("demo_account_required"), 8);
  EXPECT_EQ(MetadataFieldTables::reviewFiles().size(), 8u);
  EXPECT_EQ(MetadataFieldTables::iosFiles().size(), 8u);
}

TEST(IosMetadataDefaults, FromAppleSection) {
  TWConfig::Apple apple;
  apple.defaultSupportUrl = " https://example.com/help ";
  apple.copyrightHolder = "Quorlin Ltd";
  IosMetadataDefaults defaults = IosMetadataDefaults::fromApple(apple);
  EXPECT_EQ(defaults.supportUrl, " https://example.com/help ");  // as configured
  EXPECT_EQ(defaults.marketingUrl, "");
  EXPECT_EQ(defaults.copyrightHolder, "Quorlin Ltd");
  EXPECT_EQ(defaults.reviewFirstName, "");
  EXPECT_EQ(defaults.reviewEmailAddress, "");

  apple.reviewContact = TWConfig::ReviewContact{"Ada", "Lovelace", "+44 1", "ada@example.com"};
  defaults = IosMetadataDefaults::fromApple(apple);
  auto seeds = defaults.reviewSeeds();
  EXPECT_EQ(seeds.size(), 8u);
  EXPECT_EQ(seeds["first_name"], "Ada");
  EXPECT_EQ(seeds["email_address"], "ada@example.com");
  EXPECT_EQ(seeds["demo_account_required"], "false");
  EXPECT_EQ(seeds["demo_password"], "");
  EXPECT_EQ(defaults.localeSeed("support_url"), " https://example.com/help ");
  EXPECT_EQ(defaults.localeSeed("name"), "");
  EXPECT_EQ(IosMetadataDefaults{}, IosMetadataDefaults::fromApple(TWConfig::Apple{}));
}
