#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/StoreSetup/AdUnitRow.hpp"

namespace tw::testing {
namespace {

AdUnitRow row(std::string format, std::string android, std::string ios, std::string placement) {
  AdUnitRow made = AdUnitRow::make();
  made.format = std::move(format);
  made.android = std::move(android);
  made.ios = std::move(ios);
  made.placement = std::move(placement);
  return made;
}

TEST(AdUnitRowTest, ContextLinesTrimAndQuoteOnlyWhatIsFilled) {
  const std::vector<std::pair<AdUnitRow, std::string>> cases{
      {row("banner", " ", "\n", ""), "  - format=banner"},
      {row("rewarded", " ca-app-pub-1/2\n", "ca-app-pub-3/4", ""),
       "  - format=rewarded android=ca-app-pub-1/2 ios=ca-app-pub-3/4"},
      {row("native", "", "", "  after the \"Done\" screen  "), "  - format=native placement=\"after the 'Done' screen\""},
      {row("app_open", "", "x=y é", "\u00a0top\u3000"), "  - format=app_open ios=x=y é placement=\"top\""},
  };
  for (const auto& [unit, line] : cases) EXPECT_EQ(unit.contextLine(), line);
}

TEST(AdUnitRowTest, NewAndDetectedRows) {
  const auto first = AdUnitRow::make();
  const auto second = AdUnitRow::make();
  EXPECT_EQ(first.format, "banner");
  EXPECT_FALSE(first.androidReadOnly);
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(first.id.size(), 36u);
  const auto detected = AdUnitRow::fromPrefill({std::nullopt, "ca-app-pub-1/2", true, "", ""});
  EXPECT_EQ(detected.format, "banner");
  EXPECT_TRUE(detected.androidReadOnly);
  EXPECT_EQ(AdUnitRow::formats().size(), 6u);
}

TEST(AdmobAnswersTest, TheFullBlockSkipsWhatIsBlank) {
  EXPECT_EQ(AdmobAnswers::fullBlock("", " ", true, {}),
            "android_admob_app_id: (skip)\nios_admob_app_id: (skip)\nuse_test_ids_in_debug: yes\n"
            "ad_units: (skip — let the skill ask)");
  // An untouched new row is left out; a placement note alone counts for the full sheet.
  EXPECT_EQ(AdmobAnswers::fullBlock(" ca-app-pub-1~2\n", "", false,
                                    {AdUnitRow::make(), row("interstitial", "", "", "level end")}),
            "android_admob_app_id: ca-app-pub-1~2\nios_admob_app_id: (skip)\nuse_test_ids_in_debug: no\n"
            "ad_units:\n  - format=interstitial placement=\"level end\"");
}

TEST(AdmobAnswersTest, TheIosBlockNeedsAnIdPerRowAndQuotesTheDescription) {
  EXPECT_EQ(AdmobAnswers::iosBlock("", "", {row("banner", "", "", "home")}),
            "ios_admob_app_id: (skip)\natt_usage_description: \"\"\nad_units: (skip — let the skill ask)");
  auto detected = row("banner", "ca-app-pub-1/2", "", "");
  detected.androidReadOnly = true;
  EXPECT_EQ(AdmobAnswers::iosBlock("ca-app-pub-9~9", " Lets us show \"better\" ads ", {detected}),
            "ios_admob_app_id: ca-app-pub-9~9\natt_usage_description: \"Lets us show 'better' ads\"\n"
            "ad_units:\n  - format=banner android=ca-app-pub-1/2");
}

}  // namespace
}  // namespace tw::testing
