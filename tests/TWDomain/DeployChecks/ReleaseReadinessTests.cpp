// Release readiness from cached store states: the iOS version table, builds and upload records,
// and the Play track search.
#include <gtest/gtest.h>

#include "TWDomain/DeployChecks/ReleaseReadiness.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"

namespace tw {
namespace {

const Instant readinessFetchedAt = Instant(std::chrono::seconds(1'800'000'000));

IosStoreState usableIosState() {
  IosStoreState state;
  state.fetchedAt = readinessFetchedAt;
  state.buildUploads = std::vector<ASCBuildUpload>{};
  return state;
}

AppStoreVersion appStoreVersion(const std::string& version, const std::string& state) {
  AppStoreVersion entry;
  entry.versionId = "v-" + version;
  entry.versionString = version;
  entry.appStoreState = state;
  return entry;
}

TestFlightBuild testflightBuild(std::optional<std::string> version, const std::string& build,
                                std::optional<std::string> processing) {
  TestFlightBuild entry;
  entry.buildId = "b-" + build;
  entry.marketingVersion = std::move(version);
  entry.buildNumber = build;
  entry.processingState = std::move(processing);
  return entry;
}

ASCBuildUpload uploadRecord(const std::string& state, std::vector<ASCBuildUpload::Issue> errors = {}) {
  ASCBuildUpload record;
  record.id = "u1";
  record.version = "2.0.0";
  record.buildNumber = "14";
  record.state = state;
  record.errors = std::move(errors);
  record.warnings = {{std::string("W1"), "icon has alpha"}};
  return record;
}

TEST(ReleaseReadinessIos, UnusableStateIsOneBlocker) {
  IosStoreState failed = usableIosState();
  failed.error = "HTTP 401 from App Store Connect";
  ReleaseReadiness r = ReleaseReadiness::forIos(failed, "2.0.0", "14");
  EXPECT_EQ(r.phase, "unknown");
  EXPECT_EQ(r.blockers, std::vector<std::string>{"HTTP 401 from App Store Connect"});
  EXPECT_EQ(r.fetchedAt, readinessFetchedAt);
  EXPECT_TRUE(r.browserHandoff.empty());

  IosStoreState noKey = usableIosState();
  noKey.ascApiKeyAvailable = false;
  EXPECT_EQ(ReleaseReadiness::forIos(noKey, "2.0.0", "14").blockers,
            std::vector<std::string>{"Store state unavailable; refresh with valid ASC credentials."});
  EXPECT_EQ(ReleaseReadiness::forIos(std::nullopt, "2.0.0", "14").blockers.size(), 1u);
}

TEST(ReleaseReadinessIos, VersionStatesThatDecideAlone) {
  struct Case {
    std::string state, phase, availability;
    std::size_t blockers, nextActions;
  };
  const Case cases[] = {
      {"WAITING_FOR_REVIEW", "in_review", "unknown", 0, 1},
      {"READY_FOR_REVIEW", "review_submission_pending", "unknown", 1, 1},
      {"WAITING_FOR_EXPORT_COMPLIANCE", "export_compliance_required", "unknown", 1, 1},
      {"PENDING_CONTRACT", "pending_contract", "unknown", 1, 1},
      {"PENDING_DEVELOPER_RELEASE", "approved_pending_release", "unknown", 0, 1},
      {"PROCESSING_FOR_DISTRIBUTION", "approved_releasing", "unknown", 0, 1},
      {"READY_FOR_SALE", "live", "live", 0, 0},
      {"PREORDER_READY_FOR_SALE", "preorder", "preorder", 0, 0},
      {"REPLACED_WITH_NEW_VERSION", "superseded", "unknown", 1, 0},
      {"DEVELOPER_REMOVED_FROM_SALE", "removed", "removed", 1, 0},
  };
  for (const Case& c : cases) {
    IosStoreState state = usableIosState();
    state.appStoreVersions = {appStoreVersion("1.0.0", "READY_FOR_SALE"), appStoreVersion("2.0.0", c.state)};
    // Builds never override a deciding version state.
    state.testflightBuilds = {testflightBuild("2.0.0", "14", "VALID")};
    const ReleaseReadiness r = ReleaseReadiness::forIos(state, "2.0.0", "14");
    SCOPED_TRACE(c.state);
    EXPECT_EQ(r.phase, c.phase);
    EXPECT_EQ(r.reviewStatus, c.state);
    EXPECT_EQ(r.publicAvailability, c.availability);
    EXPECT_EQ(r.blockers.size(), c.blockers);
    EXPECT_EQ(r.nextActions.size(), c.nextActions);
    EXPECT_FALSE(r.buildID);
  }
}

TEST(ReleaseReadinessIos, RejectedVersionWithAValidBuildCarriesTheNote) {
  IosStoreState state = usableIosState();
  state.appStoreVersions = {appStoreVersion("2.0.0", "METADATA_REJECTED")};
  state.testflightBuilds = {testflightBuild("2.0.0", "14", "VALID")};
  ReleaseReadiness r = ReleaseReadiness::forIos(state, "2.0.0", "14");
  EXPECT_EQ(r.phase, "valid");
  EXPECT_EQ(r.reviewStatus, "METADATA_REJECTED");
  EXPECT_EQ(r.buildID, "b-14");
  ASSERT_EQ(r.nextActions.size(), 2u);
  EXPECT_EQ(r.nextActions[0], "App Store version 2.0.0 is METADATA_REJECTED; submitting sends this exact build for review "
                              "again — upload a new build first when the rejection needs code changes.");

  state.testflightBuilds = {testflightBuild("2.0.0", "14", "PROCESSING")};
  r = ReleaseReadiness::forIos(state, "2.0.0", "14");
  EXPECT_EQ(r.phase, "processing");
  EXPECT_EQ(r.nextActions, std::vector<std::string>{"Wait for Apple processing and refresh release_status."});
}

TEST(ReleaseReadinessIos, BuildsAndUploadRecordsDecideTheRest) {
  const ASCBuildUpload::Issue missingIcon{std::string("E1"), "missing icon"};
  struct Case {
    const char* name;
    std::vector<TestFlightBuild> builds;
    std::optional<std::vector<ASCBuildUpload>> uploads;
    std::string phase;
    std::vector<std::string> blockers;
    std::size_t errors;
  };
  const Case cases[] = {
      {"nothing uploaded", {}, std::vector<ASCBuildUpload>{}, "upload_required", {}, 0},
      {"awaiting upload is ignored", {}, std::vector<ASCBuildUpload>{uploadRecord("AWAITING_UPLOAD")}, "upload_required", {}, 0},
      {"failed upload", {}, std::vector<ASCBuildUpload>{uploadRecord("FAILED")}, "processing_failed",
       {"Apple rejected the upload before it became a TestFlight build."}, 0},
      {"upload with an error", {}, std::vector<ASCBuildUpload>{uploadRecord("PROCESSING", {missingIcon})}, "processing_failed",
       {"Apple rejected the upload before it became a TestFlight build."}, 1},
      {"upload still processing", {}, std::vector<ASCBuildUpload>{uploadRecord("PROCESSING")}, "processing", {}, 0},
      {"build processing", {testflightBuild("2.0.0", "14", std::nullopt)},
       std::vector<ASCBuildUpload>{uploadRecord("COMPLETE", {missingIcon})}, "processing", {}, 1},
      {"build invalid", {testflightBuild("2.0.0", "14", "INVALID")}, std::vector<ASCBuildUpload>{}, "processing_failed",
       {"Apple rejected processing for this build."}, 0},
      {"no upload history", {}, std::nullopt, "unknown",
       {"Upload history unavailable: Refresh the legacy cache before deciding whether to upload again."}, 0},
      {"number without version", {testflightBuild(std::nullopt, "14", "VALID")}, std::vector<ASCBuildUpload>{}, "unknown",
       {"A build with this number exists, but its marketing version is unavailable. Refresh before uploading again."}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IosStoreState state = usableIosState();
    state.appStoreVersions = {appStoreVersion("2.0.0", "PREPARE_FOR_SUBMISSION")};
    state.testflightBuilds = c.builds;
    state.buildUploads = c.uploads;
    const ReleaseReadiness r = ReleaseReadiness::forIos(state, "2.0.0", "14");
    EXPECT_EQ(r.phase, c.phase);
    EXPECT_EQ(r.blockers, c.blockers);
    EXPECT_EQ(r.processingErrors.size(), c.errors);
    EXPECT_EQ(r.reviewStatus, "PREPARE_FOR_SUBMISSION");
  }
}

TEST(ReleaseReadinessIos, WarningsOfTheMatchingUploadAreReported) {
  IosStoreState state = usableIosState();
  state.testflightBuilds = {testflightBuild("2.0.0", "14", "PROCESSING")};
  state.buildUploads = std::vector<ASCBuildUpload>{uploadRecord("COMPLETE")};
  const ReleaseReadiness r = ReleaseReadiness::forIos(state, "2.0.0", "14");
  EXPECT_EQ(r.processingWarnings, uploadRecord("COMPLETE").warnings);
  const JSONValue json = r.toJSON();
  EXPECT_EQ(*json["buildID"], JSONValue("b-14"));
  EXPECT_EQ(json["track"], nullptr);
}

PlayState usablePlayState(std::vector<TrackInfo> tracks) {
  PlayState state;
  state.fetchedAt = readinessFetchedAt;
  state.tracks = std::move(tracks);
  return state;
}

TrackInfo trackWithCode(const std::string& name, std::int64_t code, std::optional<std::string> status) {
  ReleaseInfo release;
  release.versionCodes = {code};
  release.status = std::move(status);
  return TrackInfo{name, {release}};
}

TEST(ReleaseReadinessAndroid, TrackSearchAndStatuses) {
  struct Case {
    const char* name;
    std::vector<TrackInfo> tracks;
    std::string build, phase;
    std::optional<std::string> foundOn;
    std::vector<std::string> blockers;
  };
  const Case cases[] = {
      {"draft on production", {trackWithCode("production", 14, "draft")}, "14", "uploaded_draft", "production", {}},
      {"rolled out", {trackWithCode("internal", 14, "completed"), trackWithCode("production", 14, "inProgress")}, "+14",
       "rollout_configured", "production", {}},
      {"halted", {trackWithCode("production", 14, "halted")}, "14", "halted", "production", {"The requested rollout is halted."}},
      {"odd status", {trackWithCode("production", 14, "paused")}, "14", "unknown", "production", {}},
      {"other track", {trackWithCode("internal", 14, "completed")}, "14", "uploaded_other_track", "internal", {}},
      {"missing", {trackWithCode("production", 13, "completed")}, "14", "upload_required", std::nullopt, {}},
      {"not a code", {trackWithCode("production", 14, "completed")}, "14a", "unknown", std::nullopt,
       {"buildNumber must be the Play version code (an integer)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReleaseReadiness r = ReleaseReadiness::forAndroid(usablePlayState(c.tracks), "2.0.0", c.build, "production");
    EXPECT_EQ(r.phase, c.phase);
    EXPECT_EQ(r.track, c.foundOn);
    EXPECT_EQ(r.blockers, c.blockers);
    EXPECT_EQ(r.publicAvailability, "unknown");
    EXPECT_EQ(r.browserHandoff, ReleaseReadiness::playConsoleSteps());
  }
}

TEST(ReleaseReadinessAndroid, OtherTrackNamesBothTracksAndUnusableStatesKeepTheConsoleSteps) {
  ReleaseReadiness r =
      ReleaseReadiness::forAndroid(usablePlayState({trackWithCode("internal", 14, std::nullopt)}), "2.0.0", "14", "production");
  EXPECT_EQ(r.nextActions, std::vector<std::string>{"Version code 14 is on the internal track (unknown status), not on "
                                                    "production. Promote it in Play Console or deploy_start the "
                                                    "production lane."});

  PlayState noKey = usablePlayState({});
  noKey.serviceAccountAvailable = false;
  r = ReleaseReadiness::forAndroid(noKey, "2.0.0", "14", "production");
  EXPECT_EQ(r.blockers, std::vector<std::string>{"Store state unavailable; refresh with valid Play credentials."});
  ASSERT_EQ(r.browserHandoff.size(), 4u);
  EXPECT_EQ(r.browserHandoff[3].id, "submit");
}

}  // namespace
}  // namespace tw
