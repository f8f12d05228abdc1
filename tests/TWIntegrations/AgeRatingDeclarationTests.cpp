#include "TWIntegrations/AppStoreConnect/AgeRatingDeclaration.hpp"

#include <gtest/gtest.h>

#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"

namespace tw {
namespace {

using Members = AgeRatingDeclaration::Members;

std::pair<std::string, std::string> refusal(const char* json) {
  try {
    AgeRatingDeclaration::parseStrict(JSONValue::parse(json));
  } catch (const AgeRatingInputError& error) {
    return {error.field(), error.message()};
  }
  return {"<none>", "<none>"};
}

TEST(AgeRatingDeclarationTests, ListsHaveTheirSizesAndOrder) {
  EXPECT_EQ(AgeRatingDeclaration::frequencyLevels().size(), 5u);
  EXPECT_EQ(AgeRatingDeclaration::ageRatingOverrideV2Values().size(), 6u);
  EXPECT_EQ(AgeRatingDeclaration::koreaAgeRatingOverrideValues().size(), 3u);
  EXPECT_EQ(AgeRatingDeclaration::kidsAgeBandValues().front(), "FIVE_AND_UNDER");
  EXPECT_EQ(AgeRatingDeclaration::frequencyKeys().size(), 13u);
  EXPECT_EQ(AgeRatingDeclaration::booleanKeys().size(), 9u);
}

TEST(AgeRatingDeclarationTests, UpdateAttributesFillEveryNameOfTheLists) {
  const auto declaration = AgeRatingDeclaration::parseStrict(JSONValue::parse(R"({"contests":"FREQUENT"})"));
  const JSONValue attributes = declaration.attributes();
  EXPECT_EQ(attributes.objectValue()->size(), 22u);
  EXPECT_EQ(attributes["contests"]->stringValue(), "FREQUENT");
  EXPECT_EQ(attributes["violenceRealistic"]->stringValue(), "NONE");
  EXPECT_EQ(attributes["lootBox"]->boolValue(), false);
  EXPECT_EQ(attributes["kidsAgeBand"], nullptr);

  const auto all = AgeRatingDeclaration::parseStrict(JSONValue::parse(
      R"({"ageRatingOverrideV2":"NINE_PLUS","koreaAgeRatingOverride":"NONE","kidsAgeBand":"SIX_TO_EIGHT","gambling":true})"));
  EXPECT_EQ(all.attributes().objectValue()->size(), 25u);
  EXPECT_EQ(all.attributes()["koreaAgeRatingOverride"]->stringValue(), "NONE");
  EXPECT_EQ(all.attributes()["gambling"]->boolValue(), true);

  AgeRatingDeclaration foreign;
  foreign.frequencies["madeUp"] = "FREQUENT";
  foreign.booleans["alsoMadeUp"] = true;
  EXPECT_EQ(foreign.attributes()["madeUp"], nullptr);
  EXPECT_EQ(foreign.attributes().objectValue()->size(), 22u);
}

TEST(AgeRatingDeclarationTests, StrictCheckRefusals) {
  const std::string bands = "one of FIVE_AND_UNDER, SIX_TO_EIGHT, NINE_TO_ELEVEN";
  const std::string levels = "one of NONE, INFREQUENT_OR_MILD, FREQUENT_OR_INTENSE, INFREQUENT, FREQUENT";
  using Refusal = std::pair<std::string, std::string>;
  EXPECT_EQ(refusal(R"({"kidsAgeBand":"NONE"})"), (Refusal{"declaration.kidsAgeBand", bands}));
  EXPECT_EQ(refusal(R"({"gambling":"true"})"), (Refusal{"declaration.gambling", "true or false"}));
  EXPECT_EQ(refusal(R"({"gambling":null})"), (Refusal{"declaration.gambling", "true or false"}));
  EXPECT_EQ(refusal(R"({"horrorOrFearThemes":"frequent"})"), (Refusal{"declaration.horrorOrFearThemes", levels}));
  EXPECT_EQ(refusal(R"({"sexualContentOrNudity":null})"), (Refusal{"declaration.sexualContentOrNudity", levels}));
  EXPECT_EQ(refusal(R"({"contest":"NONE"})"), (Refusal{"declaration.contest", "not an age-rating attribute"}));
  EXPECT_EQ(refusal(R"({"ageRatingOverrideV2":"TWELVE_PLUS"})"),
            (Refusal{"declaration.ageRatingOverrideV2", "one of NONE, NINE_PLUS, THIRTEEN_PLUS, SIXTEEN_PLUS, EIGHTEEN_PLUS, UNRATED"}));
  EXPECT_EQ(refusal(R"({"koreaAgeRatingOverride":1})"),
            (Refusal{"declaration.koreaAgeRatingOverride", "one of NONE, FIFTEEN_PLUS, NINETEEN_PLUS"}));
  EXPECT_EQ(AgeRatingDeclaration::parseStrict(JSONValue::parse(R"({"kidsAgeBand":null})")), AgeRatingDeclaration{});
}

TEST(AgeRatingDeclarationTests, StoredAnswersAreReadLenientlyInDocumentOrder) {
  const Members stored = {
      {"ageRatingOverrideV2", JSONValue("TWELVE_PLUS")},
      {"contests", JSONValue("FREQUENT")},
      {"gambling", JSONValue("true")},
      {"lootBox", JSONValue(true)},
      {"unknown", JSONValue(1)},
      {"contests", JSONValue("bogus")},
      {"kidsAgeBand", JSONValue("NINE_TO_ELEVEN")},
      {"lootBox", JSONValue(false)},
  };
  const auto declaration = AgeRatingDeclaration::readStored(std::optional<Members>(stored));
  ASSERT_TRUE(declaration);
  EXPECT_EQ(declaration->ageRatingOverrideV2, std::nullopt);
  EXPECT_EQ(declaration->frequencies, (std::map<std::string, std::string>{{"contests", "FREQUENT"}}));
  EXPECT_EQ(declaration->booleans, (std::map<std::string, bool>{{"lootBox", false}}));
  EXPECT_EQ(declaration->kidsAgeBand, "NINE_TO_ELEVEN");

  EXPECT_EQ(AgeRatingDeclaration::readStored(std::optional<Members>(Members{})), AgeRatingDeclaration{});
  EXPECT_EQ(AgeRatingDeclaration::readStored(std::optional<Members>()), std::nullopt);
  const JSONValue notObject("x");
  EXPECT_EQ(AgeRatingDeclaration::readStored(&notObject), std::nullopt);
  EXPECT_EQ(AgeRatingDeclaration::readStored(nullptr), std::nullopt);
}

TEST(AgeRatingDeclarationTests, WritingStoredAnswersKeepsPlacesAndAppends) {
  const Members current = {{"note", JSONValue("kept")}, {"contests", JSONValue("NONE")}};
  AgeRatingDeclaration declaration;
  declaration.frequencies["contests"] = "FREQUENT";
  declaration.booleans["gambling"] = true;
  const Members written = AgeRatingDeclaration::writeStored(current, declaration);
  ASSERT_EQ(written.size(), 26u);
  EXPECT_EQ(written[0], (std::pair<std::string, JSONValue>{"note", JSONValue("kept")}));
  EXPECT_EQ(written[1], (std::pair<std::string, JSONValue>{"contests", JSONValue("FREQUENT")}));
  EXPECT_EQ(written[2].first, "alcoholTobaccoOrDrugUseOrReferences");
  EXPECT_EQ(written[2].second, JSONValue("NONE"));
  EXPECT_EQ(written[14].first, "advertising");
  EXPECT_EQ(written[16], (std::pair<std::string, JSONValue>{"gambling", JSONValue(true)}));
  EXPECT_EQ(written[23].first, "ageRatingOverrideV2");
  EXPECT_TRUE(written[25].second.isNull());
  // Read back, it sends the same update as the declaration it was written from.
  EXPECT_EQ(AgeRatingDeclaration::readStored(std::optional<Members>(written))->attributes(), declaration.attributes());
}

TEST(AgeRatingDeclarationTests, ReturnedAttributesAreTakenAsTheyAre) {
  const auto declaration = AgeRatingDeclaration::fromAttributes(JSONValue::parse(
      R"({"contests":"SOMETHING_NEW","gambling":false,"lootBox":"yes","kidsAgeBand":null,"ageRatingOverrideV2":"NONE","extra":"x"})"));
  EXPECT_EQ(declaration.frequencies, (std::map<std::string, std::string>{{"contests", "SOMETHING_NEW"}}));
  EXPECT_EQ(declaration.booleans, (std::map<std::string, bool>{{"gambling", false}}));
  EXPECT_EQ(declaration.kidsAgeBand, std::nullopt);
  EXPECT_EQ(declaration.ageRatingOverrideV2, "NONE");
}

// ---- Version list order ----------------------------------------------------------------------------

std::vector<std::string> ids(const std::vector<JSONValue>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry["id"] ? entry["id"]->stringValue().value_or("?") : "?");
  return out;
}

TEST(VersionListOrderTests, NewestCreatedFirstByText) {
  EXPECT_TRUE(ASCClient::parseVersionList(JSONValue::parse("{}")).empty());
  EXPECT_TRUE(ASCClient::parseVersionList(JSONValue::parse(R"({"data":"x"})")).empty());
  EXPECT_TRUE(ASCClient::parseVersionList(JSONValue::parse(R"({"data":[{"id":"a"},3]})")).empty());
  const auto sorted = ASCClient::parseVersionList(JSONValue::parse(R"({"data":[
      {"id":"none"},
      {"id":"may","attributes":{"createdDate":"2025-05-01T00:00:00-07:00","appStoreState":"READY_FOR_SALE"}},
      {"id":"number","attributes":{"createdDate":5}},
      {"id":"june","attributes":{"createdDate":"2025-06-01T00:00:00-07:00"}}]})"));
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(ids(sorted)[0], "june");
  EXPECT_EQ(ids(sorted)[1], "may");
  EXPECT_EQ(sorted[1]["attributes"]->operator[]("appStoreState")->stringValue(), "READY_FOR_SALE") << "entries unchanged";
}

}  // namespace
}  // namespace tw
