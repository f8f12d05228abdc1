// The upload selection's JSON round trips and the lane catalogue.
#include <gtest/gtest.h>

#include "TWDomain/Deploy/DeployLane.hpp"
#include "TWDomain/Deploy/UploadSelection.hpp"

namespace tw {
namespace {

TEST(UploadSelectionTest, DecodingDefaultsAndTheTwoSetsThatDefaultToNone) {
  const UploadSelection empty = UploadSelection::fromJSON(JSONValue::parse("{}"));
  EXPECT_EQ(empty, UploadSelection{});
  EXPECT_FALSE(empty.text);

  const UploadSelection ios = UploadSelection::fromJSON(JSONValue::parse(R"({"iosImages": {"en-US": {}}})"));
  const AppStoreImagesSelection& images = ios.iosImages->at("en-US");
  EXPECT_TRUE(images.appStoreIcon1024);
  EXPECT_FALSE(images.iphone69Screenshots);
  EXPECT_EQ(images.iphone65Screenshots, std::vector<std::string>{});

  AppStoreImagesSelection all;
  all.iphone65Screenshots.reset();
  all.ipad129Screenshots.reset();
  UploadSelection withAll;
  withAll.iosImages = std::map<std::string, AppStoreImagesSelection>{{"de-DE", all}};
  const JSONValue encoded = withAll.toJSON();
  const JSONValue& entry = *(*encoded["iosImages"])["de-DE"];
  EXPECT_EQ(*entry["iphone65Screenshots"], JSONValue());
  EXPECT_EQ(entry["iphone69Screenshots"], nullptr);
  EXPECT_EQ(UploadSelection::fromJSON(encoded), withAll);

  const UploadSelection nullTitle = UploadSelection::fromJSON(JSONValue::parse(R"({"text": {"en-US": {"title": null, "full": false}}})"));
  EXPECT_TRUE(nullTitle.text->at("en-US").title);
  EXPECT_FALSE(nullTitle.text->at("en-US").full);
  EXPECT_THROW(UploadSelection::fromJSON(JSONValue::parse(R"({"aab": "yes"})")), UploadSelectionDecodingError);
  EXPECT_THROW(UploadSelection::fromJSON(JSONValue::parse(R"({"images": {"en-US": {"phoneScreenshots": [1]}}})")),
               UploadSelectionDecodingError);
}

TEST(UploadSelectionTest, FullRoundTripAndLookups) {
  UploadSelection selection;
  selection.aab = false;
  selection.text = std::map<std::string, LocaleTextSelection>{{"en-US", {true, false, true, false, true, std::vector<std::string>{"42"}}}};
  selection.images = std::map<std::string, LocaleImagesSelection>{{"en-US", {false, true, std::vector<std::string>{"1.png"}, {}, {}}}};
  selection.iosText = std::map<std::string, LocaleIosTextSelection>{{"ja", {false, false, false, false, false, false, false, false, false}}};
  selection.iosReviewInfo = IosReviewInfoSelection{};
  selection.iosReviewInfo->demoPassword = false;
  selection.iosGlobal = IosGlobalSelection{false};
  EXPECT_EQ(UploadSelection::fromJSON(JSONValue::parse(selection.toJSON().encoded())), selection);
  EXPECT_EQ(selection.images->at("en-US").files("phoneScreenshots"), std::vector<std::string>{"1.png"});
  EXPECT_EQ(selection.images->at("en-US").files("icon"), std::nullopt);
  EXPECT_TRUE(selection.iosText->at("ja").isSelected("privacy_url"));
  EXPECT_TRUE(selection.iosText->at("ja").isSelected("other"));
  EXPECT_FALSE(selection.iosText->at("ja").isSelected("keywords"));
}

TEST(DeployLaneTest, CatalogueAndSelectionRule) {
  EXPECT_EQ(DeployLane::byId().size(), 8u);
  for (Platform platform : {Platform::android, Platform::ios}) {
    ASSERT_EQ(DeployLane::lanes(platform).size(), 4u);
    for (const std::string& id : DeployLane::lanes(platform)) EXPECT_TRUE(DeployLane::byId().contains(id)) << id;
  }
  const auto laneNamed = [](const char* id) {
    DeployLane lane;
    lane.id = id;
    return lane;
  };
  for (const char* id : {"metadata_only", "production", "ios_metadata_only", "ios_app_store", "custom_lane"})
    EXPECT_TRUE(laneNamed(id).takesSelection()) << id;
  for (const char* id : {"ios_testflight", "ios_promote_to_production", "ios_custom"})
    EXPECT_FALSE(laneNamed(id).takesSelection()) << id;
  EXPECT_TRUE(DeployLane::lane("production")->destructive);
  EXPECT_FALSE(DeployLane::lane("ios_promote_to_production")->aabAvailable);
  EXPECT_EQ(laneSeverityFromString("warning"), std::nullopt);
  EXPECT_EQ(laneSeverityFromString("ERR"), std::nullopt);
  EXPECT_EQ(laneSeverityFromString("err"), DeployLane::Severity::err);
  EXPECT_EQ(iosVersionChoiceFromArgument("match_asc"), IosVersionChoice::matchAsc);
  EXPECT_EQ(iosVersionChoiceFromString("match_asc"), std::nullopt);
  EXPECT_EQ(iosVersionChoiceFromArgument(" custom"), std::nullopt);
}

}  // namespace
}  // namespace tw
