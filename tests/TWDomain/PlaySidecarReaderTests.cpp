#include <gtest/gtest.h>

#include "DomainTestSupport.hpp"
#include "TWDomain/PlaySidecarReader.hpp"

using namespace tw;
using tw::test::TempDir;
using tw::test::writeFile;

namespace {

ReleaseInfo release(std::vector<std::int64_t> codes, std::optional<std::string> status,
                    std::optional<double> fraction = std::nullopt) {
  return ReleaseInfo{std::move(codes), std::move(status), fraction, {}};
}

PlayState stateWith(std::vector<TrackInfo> tracks) {
  PlayState state;
  state.tracks = std::move(tracks);
  return state;
}

std::string detailOf(const PlayState& state) {
  auto summary = PlaySidecarReader::summary(state);
  return PlaySidecarReader::trackAndDetail(Track::unknown, TrackSource::play, summary).value_or("<none>");
}

}  // namespace

TEST(PlaySidecarReader, ReadsTheSidecarFile) {
  TempDir dir;
  writeFile(dir / "com.acme_app.json",
            R"({"pkg":"com.acme/app","fetchedAt":"2024-05-01T12:30:45Z","cachedFromDisk":false,)"
            R"("tracks":[{"track":"production","releases":[{"versionCodes":[42],"status":"completed"}]}],"extra":1})");
  auto state = PlaySidecarReader::read("com.acme/app", dir.path());
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->cachedFromDisk);
  EXPECT_EQ(state->fetchedAt, ISODate::parse("2024-05-01T12:30:45.000Z"));
  EXPECT_EQ(state->tracks.at(0).releases.at(0).versionCodes, std::vector<std::int64_t>{42});

  writeFile(dir / "bad.json", "{not json");
  EXPECT_EQ(PlaySidecarReader::read("bad", dir.path()), std::nullopt);
  writeFile(dir / "text.json", R"({"tracks":[{"track":"beta","releases":[{"versionCodes":["7"]}]}]})");
  EXPECT_EQ(PlaySidecarReader::read("text", dir.path()), std::nullopt);
  writeFile(dir / "review.json", R"({"reviews":[{"reviewId":null}]})");
  EXPECT_EQ(PlaySidecarReader::read("review", dir.path()), std::nullopt);
  EXPECT_EQ(PlaySidecarReader::read("missing", dir.path()), std::nullopt);
}

TEST(PlaySidecarReader, SummaryChoosesTheTrack) {
  PlayState errored = stateWith({TrackInfo{"production", {release({1}, "completed")}}});
  errored.error = "";
  EXPECT_EQ(PlaySidecarReader::summary(errored), std::nullopt);
  EXPECT_EQ(PlaySidecarReader::summary(PlayState{}), std::nullopt);

  auto beta = PlaySidecarReader::summary(
      stateWith({TrackInfo{"production", {}}, TrackInfo{"beta", {release({3}, "draft")}}}));
  ASSERT_TRUE(beta);
  EXPECT_EQ(beta->track, Track::beta);

  auto twice = PlaySidecarReader::summary(stateWith(
      {TrackInfo{"beta", {release({1}, "completed")}}, TrackInfo{"beta", {release({2}, "draft")}}}));
  EXPECT_EQ(twice->versionCodes, std::vector<std::int64_t>{2});

  auto custom = PlaySidecarReader::summary(stateWith({TrackInfo{"closed-qa", {release({77}, "completed")}}}));
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->track, Track::none);
  EXPECT_FALSE(custom->live);
  EXPECT_TRUE(custom->versionCodes.empty());
  EXPECT_EQ(custom->highestVersionCode, 77);
}

TEST(PlaySidecarReader, LatestReleaseAndLiveness) {
  auto tie = PlaySidecarReader::summary(
      stateWith({TrackInfo{"production", {release({3}, "halted"), release({3}, "completed")}}}));
  EXPECT_EQ(tie->latestStatus, "halted");
  EXPECT_TRUE(tie->live);

  auto negative = PlaySidecarReader::summary(
      stateWith({TrackInfo{"production", {release({}, "draft"), release({-1}, "completed")}}}));
  EXPECT_EQ(negative->latestStatus, "draft");
  EXPECT_TRUE(negative->live);

  auto unreleased = PlaySidecarReader::summary(stateWith({TrackInfo{"production", {release({5}, std::nullopt)}}}));
  EXPECT_FALSE(unreleased->live);
  EXPECT_EQ(unreleased->latestStatus, std::nullopt);
}

TEST(PlaySidecarReader, DetailTexts) {
  EXPECT_EQ(detailOf(stateWith({TrackInfo{"production", {release({42}, "completed")}}})),
            "production (rollout configured v42; availability unverified)");
  EXPECT_EQ(detailOf(stateWith({TrackInfo{"beta", {release({7, 8}, "inProgress", 0.1)}}})),
            "beta (rollout configured 10% v7, v8; availability unverified)");
  EXPECT_EQ(detailOf(stateWith({TrackInfo{"production", {release({50}, "draft")}}})), "production (v50 draft, not live)");
  EXPECT_EQ(detailOf(stateWith({TrackInfo{"production", {release({40}, "completed"), release({41}, "draft")}}})),
            "production (rollout configured v40; availability unverified; v41 draft)");
  EXPECT_EQ(detailOf(stateWith({TrackInfo{"production", {release({5}, std::nullopt)}}})),
            "production (v5 unreleased, not live)");
  EXPECT_EQ(detailOf(stateWith({TrackInfo{"production", {release({}, "completed")}}})),
            "production (rollout configured ; availability unverified)");
  EXPECT_EQ(detailOf(stateWith({TrackInfo{"alpha", {release({9}, "inProgress", 0.125)}}})),
            "alpha (rollout configured 13% v9; availability unverified)");

  PlayReleaseSummary pending;
  pending.track = Track::production;
  pending.live = true;
  pending.versionCodes = {12, 12, 13};
  pending.liveVersionCodes = {12};
  EXPECT_EQ(PlaySidecarReader::trackAndDetail(Track::beta, TrackSource::play, pending),
            "production (rollout configured v12; availability unverified; v13 pending)");

  EXPECT_EQ(PlaySidecarReader::trackAndDetail(Track::beta, TrackSource::deployNotes, pending),
            "beta (last deploy, not synced with Play)");
  EXPECT_EQ(PlaySidecarReader::trackAndDetail(Track::beta, TrackSource::none, pending), std::nullopt);
  EXPECT_EQ(PlaySidecarReader::trackAndDetail(Track::beta, TrackSource::play, std::nullopt),
            "no release on any Play track");
  EXPECT_EQ(PlaySidecarReader::versionCodesText({}), "");
}

TEST(PlaySidecarReader, NumbersAndDatesUnderGermanLocale) {
  tw::test::GermanLocaleScope german;
  EXPECT_EQ(detailOf(stateWith({TrackInfo{"beta", {release({1234567}, "inProgress", 0.2)}}})),
            "beta (rollout configured 20% v1234567; availability unverified)");
  TempDir dir;
  writeFile(dir / "p.json", R"({"fetchedAt":"2024-05-01T12:30:45.250Z","tracks":[{"track":"beta","releases":)"
                            R"([{"versionCodes":[3],"status":"inProgress","userFraction":0.25}]}]})");
  auto state = PlaySidecarReader::read("p", dir.path());
  ASSERT_TRUE(state);
  EXPECT_DOUBLE_EQ(*state->tracks[0].releases[0].userFraction, 0.25);
  EXPECT_EQ(state->fetchedAt, ISODate::parse("2024-05-01T14:30:45.250+02:00"));
  std::string encoded = state->toJSON().encoded();
  EXPECT_NE(encoded.find("\"userFraction\":0.25"), std::string::npos) << encoded;
  EXPECT_NE(encoded.find("\"fetchedAt\":\"2024-05-01T12:30:45.250Z\""), std::string::npos) << encoded;
}

TEST(PlayState, JSONFormAndDerivedAnswers) {
  PlayState state;
  state.pkg = "com.acme/app";
  state.tracks = {TrackInfo{"production", {release({1}, " draft ")}}};
  std::string encoded = state.toJSON().encoded();
  EXPECT_EQ(encoded.find("\"error\""), std::string::npos);
  EXPECT_NE(encoded.find("\"reviews\":[]"), std::string::npos);
  EXPECT_EQ(PlayState::fromJSON(JSONValue::parse(encoded)), state);
  EXPECT_TRUE(state.isDraftApp());
  EXPECT_EQ(state.metadataOnlyTrack(), "production");
  PlayState empty = PlayState::fromJSON(JSONValue::parse(R"({"serviceAccountAvailable":null,"rateLimited":null})"));
  EXPECT_TRUE(empty.serviceAccountAvailable);
  EXPECT_FALSE(empty.rateLimited);
  EXPECT_EQ(PlayState::sidecarFileName("a/b"), "a_b.json");
}
