#include <gtest/gtest.h>

#include "TWDomain/Questionnaires/OrderedJSON.hpp"
#include "TWDomain/Release/IosShipAudit.hpp"
#include "TWIntegrations/AppStoreConnect/AgeRatingDeclaration.hpp"
#include "tests/TWDomain/Release/ShipIosProject.hpp"

namespace tw {
namespace {

using IosShipAudit::Stage;
using IosShipAudit::Status;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

const Instant kNow = std::chrono::system_clock::from_time_t(1'700'000'000);

IosShipAudit::StageState stateOf(const IosShipAudit::Readiness& readiness, Stage stage) {
  const auto state = readiness.state(stage);
  if (!state) ADD_FAILURE() << "no entry for " << IosShipAudit::toString(stage);
  return state.value_or(IosShipAudit::StageState{});
}

IosShipAudit::Inputs withKey() {
  IosShipAudit::Inputs inputs;
  inputs.ascKeyAvailable = true;
  return inputs;
}

TEST(IosShipAudit, ProjectsThePipelineCannotPortBailOut) {
  TempDir dir;
  const auto noPubspec = IosShipAudit::audit("harbor", dir.path(), {}, kNow);
  EXPECT_FALSE(noPubspec.canRun);
  EXPECT_EQ(noPubspec.bailReason, "not a Flutter app (pubspec.yaml missing)");
  EXPECT_TRUE(noPubspec.stages.empty());
  EXPECT_EQ(noPubspec.bundleId, std::nullopt);
  EXPECT_EQ(noPubspec.primaryIosLocale, "en-US");
  EXPECT_FALSE(noPubspec.isComplete());

  writeFile(dir / "pubspec.yaml", "name: harbor\n");
  const auto noAndroid = IosShipAudit::audit("harbor", dir.path(), {}, kNow);
  EXPECT_EQ(noAndroid.bailReason, "no android/ side — this pipeline ports an Android-shipping app to iOS");
}

TEST(IosShipAudit, AMissingScaffoldBlocksEverythingThatNeedsIt) {
  TempDir dir;
  test::writeAndroidOnlyProject(dir.path());
  fs::create_directories(dir / "ios");  // "ios" without "ios/Runner" is still no scaffold
  const auto readiness = IosShipAudit::audit("harbor", dir.path(), withKey(), kNow);
  ASSERT_TRUE(readiness.canRun);
  ASSERT_EQ(readiness.stages.size(), 9u);
  EXPECT_EQ(stateOf(readiness, Stage::scaffold).status, Status::autoRun);
  for (Stage stage : {Stage::signing, Stage::wiring, Stage::metadata, Stage::assets, Stage::questionnaires}) {
    EXPECT_EQ(stateOf(readiness, stage).status, Status::blocked) << IosShipAudit::toString(stage);
    EXPECT_EQ(stateOf(readiness, stage).blockedBy, Stage::scaffold);
  }
  EXPECT_EQ(stateOf(readiness, Stage::ascApp).blockedBy, Stage::signing);
  EXPECT_EQ(stateOf(readiness, Stage::privacy).status, Status::needsUser);
  EXPECT_EQ(stateOf(readiness, Stage::deploy), (IosShipAudit::StageState{Stage::deploy, Status::blocked,
                                                                            "waiting on scaffold", Stage::scaffold}));

  // Only an upload that finished counts: a metadata-only run is no upload, a TestFlight one is.
  writeFile(dir / ".tovrik-state.json",
            R"({"ios": {"notes": {"last_lane": "ios_metadata_only", "last_deploy": "2026-01-02T03:04:05Z"}}})");
  EXPECT_EQ(stateOf(IosShipAudit::audit("harbor", dir.path(), withKey(), kNow), Stage::deploy).status, Status::blocked);
  writeFile(dir / ".tovrik-state.json",
            R"({"ios": {"notes": {"last_lane": "ios_testflight", "last_deploy": "2026-01-02T03:04:05Z"}}})");
  EXPECT_EQ(stateOf(IosShipAudit::audit("harbor", dir.path(), withKey(), kNow), Stage::deploy).detail,
            "last upload: ios_testflight @ 2026-01-02T03:04:05Z");
}

TEST(IosShipAudit, SigningSaysWhatIsMissingAndWhetherItCanWireItself) {
  TempDir dir;
  test::writeAndroidOnlyProject(dir.path());
  test::addIosScaffold(dir.path());
  test::addSigning(dir.path());
  EXPECT_EQ(stateOf(IosShipAudit::audit("harbor", dir.path(), withKey(), kNow), Stage::signing).status, Status::done);

  EXPECT_EQ(stateOf(IosShipAudit::audit("harbor", dir.path(), {}, kNow), Stage::signing),
            (IosShipAudit::StageState{
                Stage::signing, Status::needsUser,
                "missing: ASC API key (.p8) — open iOS signing setup (first-time: Team ID + .p8 key)", std::nullopt}));

  fs::remove(dir / "ios/fastlane/Fastfile");
  const auto readiness = IosShipAudit::audit("harbor", dir.path(), withKey(), kNow);
  EXPECT_EQ(stateOf(readiness, Stage::signing).status, Status::autoRun);
  EXPECT_EQ(stateOf(readiness, Stage::signing).detail,
            "write Appfile from the saved identity + scaffold fastlane (missing: fastlane scaffold)");
  EXPECT_EQ(stateOf(readiness, Stage::ascApp).blockedBy, Stage::signing);

  // An Appfile for another bundle id than Xcode's is for the user to fix.
  test::addSigning(dir.path());
  test::addAppfile(dir.path(), "com.tidewell.other");
  const auto mismatch = stateOf(IosShipAudit::audit("harbor", dir.path(), withKey(), kNow), Stage::signing);
  EXPECT_EQ(mismatch.status, Status::needsUser);
  EXPECT_NE(mismatch.detail.find(" — fix the Appfile (iOS signing setup) to match the Xcode bundle id"), std::string::npos)
      << mismatch.detail;
}

TEST(IosShipAudit, ListingArtAndDeployRowsReadTheProjectFiles) {
  TempDir dir;
  test::writeAndroidOnlyProject(dir.path());
  test::addIosScaffold(dir.path());
  test::addSigning(dir.path());
  writeFile(dir / "ios/fastlane/metadata/en-US/name.txt", "Harbor\n");
  writeFile(dir / "ios/fastlane/metadata/en-US/description.txt", "  \n");
  writeFile(dir / "ios/fastlane/metadata/de-DE/name.txt", "Hafen");
  writeFile(dir / "ios/fastlane/metadata/de-DE/description.txt", "Ein Hafen.");
  writeFile(dir / "store-assets/icons/icon.png", "png");
  IosShipAudit::Inputs inputs = withKey();
  inputs.ascAppExists = true;
  const auto readiness = IosShipAudit::audit("harbor", dir.path(), inputs, kNow);
  EXPECT_EQ(readiness.primaryIosLocale, "de-DE");
  EXPECT_EQ(stateOf(readiness, Stage::metadata).detail, "de-DE: name + description present");
  EXPECT_EQ(stateOf(readiness, Stage::assets),
            (IosShipAudit::StageState{Stage::assets, Status::autoRun,
                                      "mirror 0 phone screenshots + icon into the iPhone 6.9\"/iPad 13\" slots (no 10\" "
                                      "tablet sources — iPad slots stay empty)",
                                      std::nullopt}));
  EXPECT_EQ(stateOf(readiness, Stage::ascApp).status, Status::done);
  const auto deploy = stateOf(readiness, Stage::deploy);
  EXPECT_EQ(deploy.status, Status::autoRun);
  EXPECT_EQ(deploy.detail.rfind("upload a build via fastlane — note: ", 0), 0u) << deploy.detail;
  EXPECT_NE(deploy.detail.find("assets"), std::string::npos);

  inputs.testflightBuildExists = true;
  EXPECT_EQ(stateOf(IosShipAudit::audit("harbor", dir.path(), inputs, kNow), Stage::deploy).detail,
            "a TestFlight build exists on App Store Connect");

  const JSONValue json = readiness.toJSON();
  EXPECT_EQ((*json["stages"]->arrayValue())[0]["stage"]->stringValue(), "scaffold");
  EXPECT_TRUE(json["bailReason"]->isNull());
  EXPECT_EQ(json["bundleId"]->stringValue(), "com.tidewell.flavoured");
}

TEST(IosShipAudit, AgeRatingAnswersAndTheirMismatches) {
  const OrderedJSON empty = OrderedJSON::parse(R"({"age_rating": {"asc": {}}})");
  const auto declaration = IosShipAudit::ageRatingAnswers(empty);
  ASSERT_TRUE(declaration.has_value());
  EXPECT_EQ(*declaration, AgeRatingDeclaration{});
  EXPECT_EQ(IosShipAudit::ageRatingAnswers(OrderedJSON::parse(R"({"age_rating": {"asc": 3}})")), std::nullopt);

  const OrderedJSON answers = OrderedJSON::parse(R"({"age_rating": {
      "asc": {"violenceRealistic": "INFREQUENT", "gamblingSimulated": "SOMETIMES", "parentalControls": true},
      "violence_realistic": "INFREQUENT_OR_MILD",
      "parental_controls": "yes"}})");
  const auto stored = IosShipAudit::ageRatingAnswers(answers);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->frequencies.count("gamblingSimulated"), 0u);  // not an allowed level
  EXPECT_EQ(IosShipAudit::ageRatingMismatches(answers, *stored), std::vector<std::string>{"parental_controls"});
}

}  // namespace
}  // namespace tw
