#include <gtest/gtest.h>

#include "TWDomain/Privacy/PrivacyPolicyGenerator.hpp"

namespace tw {
namespace {

namespace Generator = PrivacyPolicyGenerator;

DetectedDataProfile profileWith(std::vector<std::string> sdks, std::vector<std::string> categories = {}) {
  DetectedDataProfile profile;
  DetectedCategory sdkCategory{.category = "sdk_dependencies"};
  for (const std::string& sdk : sdks) sdkCategory.attributions.push_back({"sdk", sdk, std::nullopt});
  profile.categories.push_back(sdkCategory);
  for (const std::string& name : categories) profile.categories.push_back({.category = name});
  return profile;
}

Generator::Inputs inputs() {
  return {.appId = "app", .appName = "Tide", .introParagraph = "  Hello.  ", .effectiveDate = "2026-01-02", .locale = "en"};
}

TEST(PrivacyPolicyGeneratorTests, EmptyProfileHasOnlyTheFixedSections) {
  const auto result = Generator::generateFromProfile({}, inputs());
  EXPECT_EQ(result.sections.size(), 11u);
  EXPECT_NE(result.markdown.find("## 4. Sharing Your Information\n\nWe share"), std::string::npos);
  EXPECT_NE(result.markdown.find("does not currently transmit personal data"), std::string::npos);
  EXPECT_NE(result.markdown.find("Hello.\n"), std::string::npos);
  EXPECT_EQ(result.markdown.find("## 5."), std::string::npos);
  EXPECT_TRUE(result.markdown.ends_with("## 17. Contact Us\n"));
  EXPECT_EQ(result.markdown.find("\n\n\n"), std::string::npos);
  EXPECT_EQ(result.bytes, static_cast<std::int64_t>(result.markdown.size()));
}

TEST(PrivacyPolicyGeneratorTests, ProcessorsAndSectionsFollowTheDetectedSdks) {
  auto profile = profileWith({"google_mobile_ads", "applovin_max", "firebase_analytics", "unity_ads",
                              "ironsource_mediation", "firebase_auth"},
                             {"approximate_location", "crash_logs"});
  profile.unknownSdks = {"foo", "bar"};
  profile.localOnlySdks = {"shared_preferences"};
  const auto result = Generator::generateFromProfile(profile, inputs());
  std::vector<std::string> names;
  for (const auto& entry : result.thirdParties) names.push_back(entry.displayName);
  EXPECT_EQ(names, (std::vector<std::string>{"AppLovin MAX", "Google AdMob", "Google Firebase Analytics",
                                              "Google Firebase Authentication", "Unity Ads", "ironSource Mediation"}));
  const std::string& md = result.markdown;
  EXPECT_NE(md.find("served by AppLovin MAX, Google AdMob, ironSource Mediation, Unity Ads."), std::string::npos);
  EXPECT_NE(md.find("Sign-in is handled by Google Firebase Authentication."), std::string::npos);
  EXPECT_NE(md.find("sent to our crash reporting provider."), std::string::npos);
  EXPECT_NE(md.find("access approximate (city-level) location data."), std::string::npos);
  EXPECT_NE(md.find("### 1.10 Locally Stored Preferences"), std::string::npos);
  EXPECT_NE(md.find(": `foo`, `bar`.\n"), std::string::npos);
  EXPECT_TRUE(result.flags.hasUserProvidedData && result.flags.hasAuthentication && result.flags.hasLocalStorage);
  // Sections 5 to 10 follow one another without a blank line between a paragraph and the next heading.
  EXPECT_NE(md.find(".\n## 6. Analytics"), std::string::npos);
}

TEST(PrivacyPolicyGeneratorTests, RefusesUnsupportedLocalesAndUnreadableProjects) {
  for (const std::string locale : {"en-us", "fr", ""}) {
    auto in = inputs();
    in.locale = locale;
    EXPECT_THROW(Generator::generate("/nonexistent", in, [](auto&&...) { return DetectedDataProfile{}; }),
                 PrivacyGeneratorError)
        << locale;
  }
  DetectedDataProfile broken;
  broken.parseFailures = {"pubspec.yaml (no parseable dependencies map)"};
  try {
    Generator::generateFromProfile(broken, inputs());
    FAIL();
  } catch (const PrivacyGeneratorError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("SDK detection could not read: pubspec.yaml (no parseable dependencies map) \u2014", 0), 0u);
  }
}

TEST(PrivacyPolicyGeneratorTests, CollapseKeepsOneBlankLineAndOneTrailingBreak) {
  EXPECT_EQ(Generator::collapseBlankLines("a\n\n \n\t\nb\n\n"), "a\n\nb\n");
  EXPECT_EQ(Generator::collapseBlankLines("a\nb"), "a\nb");
}

}  // namespace
}  // namespace tw
