// The click guides' catalogues, console addresses, translated places and label tables.
#include <gtest/gtest.h>

#include "TWDomain/Questionnaires/SectionGuide.hpp"

namespace tw {
namespace {

TEST(SectionGuideTest, CataloguesByPlatformShareNoSection) {
  EXPECT_EQ(SectionGuide::guides(Platform::android).size(), 9u);
  EXPECT_EQ(SectionGuide::guides(Platform::ios).size(), 4u);
  ASSERT_NE(SectionGuide::guide("data_safety", Platform::android), nullptr);
  EXPECT_EQ(SectionGuide::guide("data_safety", Platform::android)->breadcrumbEn, "App content → Data safety");
  EXPECT_EQ(SectionGuide::guide("data_safety", Platform::ios), nullptr);
  EXPECT_EQ(SectionGuide::guide("privacy_labels", Platform::android), nullptr);
  EXPECT_EQ(SectionGuide::guide("nope", Platform::ios), nullptr);
  for (const auto& [id, guide] : SectionGuide::guides(Platform::android))
    EXPECT_EQ(guide.consoleUrl, GuideConsoleURL::playConsoleSearch) << id;
  for (const auto& [id, guide] : SectionGuide::guides(Platform::ios))
    EXPECT_EQ(guide.consoleUrl, GuideConsoleURL::ascHome) << id;
}

TEST(SectionGuideTest, ConsoleAddresses) {
  const std::string home = "https://play.google.com/console";
  EXPECT_EQ(urlString(GuideConsoleURL::playConsoleSearch, std::nullopt), home);
  EXPECT_EQ(urlString(GuideConsoleURL::playConsoleSearch, std::string()), home);
  const std::string search = "https://play.google.com/console/u/0/developers/-/app-list?search=";
  struct Case {
    const char* id;
    const char* encoded;
  };
  const Case cases[] = {
      {"com.example.app", "com.example.app"},
      {"a b+c", "a%20b%2Bc"},
      {"x&y=z#f/", "x%26y%3Dz%23f%2F"},
      {"-_.!~*'()", "-_.!~*'()"},
      {"café_日本", "café_日本"},
      {"a\xff" "b", "a%FFb"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(urlString(GuideConsoleURL::playConsoleSearch, std::string(c.id)), search + c.encoded) << c.id;
  EXPECT_EQ(urlString(GuideConsoleURL::ascHome, std::nullopt), "https://appstoreconnect.apple.com/apps");
  EXPECT_EQ(urlString(GuideConsoleURL::ascHome, std::string("com.x")), "https://appstoreconnect.apple.com/apps");
}

TEST(SectionGuideTest, TranslatedPlacesOnlyWhereTheyDiffer) {
  // Without translations no guide carries a localized place.
  for (const auto& [id, guide] : SectionGuide::guides(Platform::android)) {
    EXPECT_FALSE(guide.breadcrumbLocalized) << id;
    EXPECT_FALSE(guide.navigationLocalized) << id;
  }
  const auto german = SectionGuide::buildCatalogue(Platform::android, [](const char* english) {
    const std::string text = english;
    return text == "App content → Data safety" ? std::string("App-Inhalte → Datensicherheit")
           : text.rfind("1. Left sidebar: App content.\n2. Data safety", 0) == 0 ? std::string("1. Links: App-Inhalte.")
                                                                                : text;
  });
  const SectionGuide& safety = german.at("data_safety");
  EXPECT_EQ(safety.breadcrumbEn, "App content → Data safety");
  EXPECT_EQ(safety.breadcrumbLocalized, "App-Inhalte → Datensicherheit");
  EXPECT_EQ(safety.navigationLocalized, "1. Links: App-Inhalte.");
  const SectionGuide& ads = german.at("ads");
  EXPECT_FALSE(ads.breadcrumbLocalized);
  EXPECT_FALSE(ads.navigationLocalized);
}

TEST(SectionGuideTest, AgeRatingSubsectionsByExactTitle) {
  EXPECT_EQ(ascAgeRatingSubsection("Done"), AscAgeRatingSubsection::done);
  EXPECT_EQ(ascAgeRatingSubsection("Select if your app has the following:"), AscAgeRatingSubsection::selectIfApplicable);
  EXPECT_FALSE(ascAgeRatingSubsection("Features"));
  EXPECT_FALSE(ascAgeRatingSubsection("done"));
  for (const AscAgeRatingSubsection subsection : allAscAgeRatingSubsections)
    EXPECT_EQ(ascAgeRatingSubsection(title(subsection)), subsection);

  // The wizard finds each step's subsection in its prose.
  const SectionGuide* ageRating = SectionGuide::guide("age_rating", Platform::ios);
  ASSERT_NE(ageRating, nullptr);
  EXPECT_EQ(ageRating->steps.front().prose.rfind("Step 1 — In-App Controls · Parental Controls — ", 0), 0u);
  EXPECT_EQ(ageRating->steps.back().prose.rfind("Step 7 — Done · ", 0), 0u);
}

TEST(SectionGuideTest, PurposeLabels) {
  EXPECT_EQ(purposeLabels().size(), 6u);
  EXPECT_EQ(purposeLabels().at("analytics"), "Analytics");
  EXPECT_EQ(purposeLabels().at("developers_advertising_or_marketing"), "Developer's Advertising or Marketing");
  EXPECT_FALSE(purposeLabels().count("advertising_or_marketing"));
}

}  // namespace
}  // namespace tw
