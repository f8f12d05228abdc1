// The Store tab's text rules: state labels and tones, track order, release cells, the error cut
// and the rate-limit countdown.
#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/StoreState/StoreStateText.hpp"

namespace tw {
namespace {

using namespace StoreStateText;
using Tone = Theme::Tone;

TEST(StoreStateTextTest, StateLabelsAndTones) {
  EXPECT_EQ(storeStateLabel(std::nullopt), "?");
  EXPECT_EQ(storeStateLabel(std::string()), "?");
  EXPECT_EQ(storeStateLabel(std::string("READY_FOR_SALE")), "Ready for sale");
  EXPECT_EQ(storeStateLabel(std::string("PROCESSING")), "Processing");
  EXPECT_EQ(capitalizedFirst("éclair"), "Éclair");
  EXPECT_EQ(capitalizedFirst(""), "");

  EXPECT_EQ(processingTone(std::nullopt), Tone::neutral);
  EXPECT_EQ(processingTone(std::string("VALID")), Tone::positive);
  EXPECT_EQ(processingTone(std::string("PROCESSING")), Tone::info);
  EXPECT_EQ(processingTone(std::string("FAILED")), Tone::critical);
  EXPECT_EQ(processingTone(std::string("valid")), Tone::neutral);  // exact, upper case
  struct Case {
    const char* state;
    Tone tone;
  };
  for (const Case& c : {Case{"READY_FOR_SALE", Tone::positive}, Case{"IN_REVIEW", Tone::info},
                        Case{"PENDING_DEVELOPER_RELEASE", Tone::info}, Case{"METADATA_REJECTED", Tone::critical},
                        Case{"INVALID_BINARY", Tone::critical}, Case{"PREPARE_FOR_SUBMISSION", Tone::caution},
                        Case{"DEVELOPER_REMOVED_FROM_SALE", Tone::caution}, Case{"READY_FOR_REVIEW", Tone::neutral}}) {
    EXPECT_EQ(appStoreStateTone(std::string(c.state)), c.tone) << c.state;
  }
  EXPECT_EQ(appStoreStateTone(std::nullopt), Tone::neutral);
}

TEST(StoreStateTextTest, TracksSortByRankKeepingReceivedOrderOnTies) {
  const std::vector<TrackInfo> tracks{{"production", {}}, {"qa", {}}, {"beta", {}}, {"internal", {}}, {"dogfood", {}},
                                      {"Production", {}}};
  std::vector<std::string> names;
  for (const auto& track : orderedTracks(tracks)) names.push_back(track.track);
  EXPECT_EQ(names, (std::vector<std::string>{"internal", "beta", "production", "qa", "dogfood", "Production"}));
  EXPECT_EQ(trackTone("production"), Tone::positive);
  EXPECT_EQ(trackTone("beta"), Tone::info);
  EXPECT_EQ(trackTone("alpha"), Tone::caution);
  EXPECT_EQ(trackTone("qa"), Tone::neutral);
  EXPECT_EQ(capitalizedFirst(trackDisplayName("qa")), "Qa");
}

TEST(StoreStateTextTest, ReleaseCells) {
  EXPECT_EQ(versionCodesText({}), "—");
  EXPECT_EQ(versionCodesText({42, 7}), "42, 7");
  EXPECT_EQ(rolloutText(nullptr), "—");
  ReleaseInfo release;
  release.userFraction = 0.5;
  EXPECT_EQ(rolloutText(&release), "50%");
  release.userFraction = 0.125;
  EXPECT_EQ(rolloutText(&release), "13%");
  release.userFraction = 0.004;
  EXPECT_EQ(rolloutText(&release), "0%");
  release.userFraction.reset();
  release.status = "completed";
  EXPECT_EQ(rolloutText(&release), "100%");
  release.status = "inProgress";
  EXPECT_EQ(rolloutText(&release), "—");

  EXPECT_EQ(releaseNotesText(nullptr), "—");
  EXPECT_EQ(releaseNotesText(&release), "—");
  release.releaseNotes = {{std::string("en-US"), std::string("Faster tides\nand more")}};
  EXPECT_EQ(releaseNotesText(&release), "en-US: Faster tides");
  release.releaseNotes = {{std::nullopt, std::string(80, 'x')}};
  EXPECT_EQ(releaseNotesText(&release), "??: " + std::string(60, 'x'));
  release.releaseNotes = {{std::string("de-DE"), std::string("\nsecond line")}};
  EXPECT_EQ(releaseNotesText(&release), "—");
}

TEST(StoreStateTextTest, SyncErrorsAreCutAt400Characters) {
  const std::string long401(401, 'e');
  EXPECT_EQ(syncErrorShown(long401, false), std::string(400, 'e') + "…");
  EXPECT_EQ(syncErrorShown(std::string(400, 'e'), false), std::string(400, 'e'));
  EXPECT_EQ(syncErrorShown("<b>as is</b>", false), "<b>as is</b>");
  // Not a JSON object: the readable form is already cut, so no ellipsis is added.
  EXPECT_EQ(syncErrorShown(long401, true), std::string(400, 'e'));
  EXPECT_EQ(syncErrorShown(R"({"errors":[{"title":"Forbidden","detail":"No access"}]})", true), "Forbidden: No access");
}

TEST(StoreStateTextTest, RateLimitCountdownRoundsUpAndEndsAtTheTime) {
  const Instant now = Instant(std::chrono::seconds(1'800'000'000));
  EXPECT_EQ(rateLimitRemaining(now + std::chrono::milliseconds(42'200), now), 43);
  EXPECT_EQ(rateLimitRemaining(now + std::chrono::seconds(1), now), 1);
  EXPECT_EQ(rateLimitRemaining(now, now), 0);
  EXPECT_EQ(rateLimitRemaining(now - std::chrono::seconds(5), now), 0);
}

}  // namespace
}  // namespace tw
