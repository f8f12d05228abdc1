// The App Store Connect import: the sections it builds, its merge rules, and the service's run
// over a project with fake store answers.
#include "TWDomain/Questionnaires/IosAnswersImporter.hpp"

#include <gtest/gtest.h>

#include "../DomainTestSupport.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace IosAnswersImporter;

const Instant importTime = *ISODate::parse("2025-03-01T12:34:56.789Z");

AgeRatingDeclaration declarationWith(std::map<std::string, std::string> frequencies,
                                     std::map<std::string, bool> booleans = {},
                                     std::optional<std::string> override = std::nullopt) {
  AgeRatingDeclaration declaration;
  declaration.frequencies = std::move(frequencies);
  declaration.booleans = std::move(booleans);
  declaration.ageRatingOverrideV2 = std::move(override);
  return declaration;
}

TEST(IosAnswersImporterTest, LevelsAndExpectedRatings) {
  EXPECT_EQ(frequencyLevel("infrequent_or_mild"), "infrequent");
  EXPECT_EQ(frequencyLevel("FREQUENT"), "frequent");
  EXPECT_EQ(frequencyLevel("SOMETIMES"), "sometimes");

  struct Case {
    AgeRatingDeclaration declaration;
    std::string rating;
  };
  const Case cases[] = {
      {declarationWith({}), "4+ (estimated)"},
      {declarationWith({{"horrorOrFearThemes", "INFREQUENT_OR_MILD"}}), "13+ (estimated)"},
      {declarationWith({}, {{"userGeneratedContent", true}}), "13+ (estimated)"},
      {declarationWith({}, {{"gambling", true}}), "18+ (estimated)"},
      {declarationWith({{"violenceRealistic", "FREQUENT_OR_INTENSE"}}, {}, "NONE"), "18+ (estimated)"},
      {declarationWith({{"violenceRealistic", "FREQUENT_OR_INTENSE"}}, {}, "SIXTEEN_PLUS"), "16+"},
  };
  for (const Case& c : cases) EXPECT_EQ(expectedRating(c.declaration), c.rating);
}

TEST(IosAnswersImporterTest, AgeRatingSectionMapsTheDeclarationInItsFixedOrder) {
  const OrderedJSON section = ageRatingSection(declarationWith({{"contests", "INFREQUENT"}}, {{"advertising", true}}),
                                               {{"socialMedia", "true"}, {"developerAgeRatingInfoUrl", "https://x"}});
  const auto& members = *section.objectPairs();
  ASSERT_EQ(members.size(), 24u);
  EXPECT_EQ(members.front().first, "parental_controls");
  EXPECT_EQ(members.back(), (OrderedJSON::Pair{"_source", "asc"}));
  EXPECT_EQ(*section.value("advertising"), OrderedJSON(true));
  EXPECT_EQ(*section.value("gambling_contests"), OrderedJSON("infrequent"));
  EXPECT_EQ(*section.value("contests"), OrderedJSON(true));
  EXPECT_EQ(*section.value("gambling_simulated"), OrderedJSON(false));
  const OrderedJSON& asc = *section.value("asc");
  EXPECT_EQ(*asc.value("contests"), OrderedJSON("INFREQUENT"));
  EXPECT_EQ(*asc.value("profanityOrCrudeHumor"), OrderedJSON("NONE"));
  EXPECT_TRUE(asc.value("kidsAgeBand")->isNull());
  const auto& ascMembers = *asc.objectPairs();
  EXPECT_EQ(ascMembers[ascMembers.size() - 2], (OrderedJSON::Pair{"developerAgeRatingInfoUrl", "https://x"}));
  EXPECT_EQ(ascMembers.back(), (OrderedJSON::Pair{"socialMedia", true}));
}

TEST(IosAnswersImporterTest, ExportCompliancePrivacySeedAndContentRights) {
  const OrderedJSON starter = exportComplianceSection(std::nullopt, std::nullopt);
  EXPECT_EQ(starter.objectPairs()->size(), 5u);
  EXPECT_EQ(*starter.value("_source"), OrderedJSON("starter"));
  EXPECT_EQ(*starter.value("exempt_from_export_compliance"), OrderedJSON(true));
  const OrderedJSON plist = exportComplianceSection(true, false);
  EXPECT_EQ(*plist.value("exempt_from_export_compliance"), OrderedJSON(false));
  EXPECT_EQ(*plist.value("_source"), OrderedJSON("plist"));

  const auto seeded = privacyLabelsSection(OrderedJSON::parse(
      R"({"data_safety": {"data_collected": ["Email", {"name": "Location"}, {"type": 3}, ""]}})"));
  ASSERT_TRUE(seeded);
  const auto& entries = *seeded->value("data_types_collected")->arrayValue();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(*entries[1].value("type"), OrderedJSON("Location"));
  EXPECT_FALSE(privacyLabelsSection(OrderedJSON::parse(R"({"other": 1})")));

  EXPECT_EQ(*contentRightsSection("DOES_NOT_USE_THIRD_PARTY_CONTENT")->value("contains_third_party_content"),
            OrderedJSON(false));
  EXPECT_FALSE(contentRightsSection("MAYBE"));
}

TEST(IosAnswersImporterTest, MergeKeepsHandEditedAndImportedSectionsUnlessOverwriting) {
  Inputs inputs;
  inputs.appInfo = AppInformationSnapshot{};
  inputs.appInfo->ageRating = declarationWith({});
  inputs.appInfo->contentRightsDeclaration = "USES_THIRD_PARTY_CONTENT";
  inputs.latestBuildNonExemptEncryption = false;
  const Sections sections = buildSections(inputs);
  EXPECT_EQ(sections.notes,
            (std::vector<std::string>{"privacy labels: not readable via the API and no answers.json to seed from"}));

  const MergeResult first = merge(std::nullopt, sections, false, importTime);
  EXPECT_EQ(first.applied, (std::vector<std::string>{"content_rights", "age_rating", "export_compliance"}));
  EXPECT_EQ(*first.document.value("meta")->value("imported_from_asc_at"), OrderedJSON("2025-03-01T12:34:56.789Z"));
  EXPECT_EQ(*first.document.value("export_compliance")->value("_source"), OrderedJSON("asc"));

  const MergeResult again = merge(first.document, sections, false, importTime);
  EXPECT_TRUE(again.applied.empty());
  EXPECT_EQ(again.skipped, first.applied);

  OrderedJSON edited = first.document;
  edited.setValue(OrderedJSON::object({{"contains_third_party_content", false}}), "content_rights");
  edited.setValue(OrderedJSON("a note"), "meta");
  const MergeResult kept = merge(edited, sections, false, importTime);
  EXPECT_EQ(*kept.document.value("content_rights"), OrderedJSON::object({{"contains_third_party_content", false}}));
  EXPECT_EQ(*kept.document.value("meta"),
            OrderedJSON::object({{"imported_from_asc_at", "2025-03-01T12:34:56.789Z"}}));
  const MergeResult overwritten = merge(edited, sections, true, importTime);
  EXPECT_EQ(overwritten.applied, first.applied);
}

TEST(IosAnswersImporterTest, ServiceImportWritesIosAnswersAndReportsCreation) {
  test::TempDir dir;
  const fs::path project = dir.path();
  test::writeFile(project / "ios/Runner.xcodeproj/project.pbxproj",
                  "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = com.x.y;\n};\n");
  test::writeFile(project / "AuthKey.p8", "key");
  test::writeFile(project / "answers.json", "{ not json");
  test::writeFile(project / "ios/Runner/Info.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ITSAppUsesNonExemptEncryption</key>"
                  "<false/></dict></plist>");
  QuestionnairesService service;
  std::vector<std::string> announced;
  service.onAnswersChanged = [&](const std::string& platform, const fs::path&) { announced.push_back(platform); };
  service.stores.ascKeyPath = [&] { return std::optional<std::string>((project / "AuthKey.p8").string()); };
  std::string askedBundle;
  service.stores.fetchAppInformation = [&](const std::string& bundleId) {
    askedBundle = bundleId;
    return AppInformationSnapshot{};
  };

  const AscImportReport report = service.importFromAppStoreConnect(project, false, importTime);

  EXPECT_EQ(askedBundle, "com.x.y");
  EXPECT_TRUE(report.created);
  EXPECT_EQ(report.applied, (std::vector<std::string>{"export_compliance"}));
  EXPECT_EQ(report.notes.size(), 3u);
  EXPECT_EQ(announced, (std::vector<std::string>{"ios"}));
  const OrderedJSON stored = AnswersIO::readIos(project);
  EXPECT_EQ(*stored.value("export_compliance")->value("_source"), OrderedJSON("plist"));
  EXPECT_FALSE(service.importFromAppStoreConnect(project, false, importTime).created);

  test::writeFile(project / "ios-answers.json", "{ broken");
  EXPECT_ANY_THROW(service.importFromAppStoreConnect(project, false, importTime));
}

}  // namespace
}  // namespace tw
