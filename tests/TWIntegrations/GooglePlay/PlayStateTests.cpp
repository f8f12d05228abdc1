#include "TWIntegrations/GooglePlay/PlayState.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace tw {
namespace {

using namespace std::chrono;

ReleaseInfo release(std::optional<std::string> status, std::vector<std::int64_t> codes = {1}) {
  ReleaseInfo info;
  info.versionCodes = std::move(codes);
  info.status = std::move(status);
  return info;
}

PlayState withTracks(std::vector<TrackInfo> tracks) {
  PlayState state;
  state.tracks = std::move(tracks);
  return state;
}

TEST(PlayStateDerived, MetadataTrackAndDraftAnswers) {
  struct Case {
    const char* name;
    PlayState state;
    std::optional<std::string> metadataTrack;
    bool draft;
  };
  const std::vector<Case> cases = {
      {"no tracks", withTracks({}), std::nullopt, true},
      {"empty production, beta with release", withTracks({{"production", {}}, {"beta", {release("completed")}}}), "beta",
       true},
      {"completed production", withTracks({{"production", {release("completed")}}}), "production", false},
      {"draft with spaces", withTracks({{"production", {release(" draft\t")}}}), "production", true},
      {"Draft capitalised", withTracks({{"production", {release("Draft")}}}), "production", false},
      {"draft with line break", withTracks({{"production", {release("draft\n")}}}), "production", false},
      {"no status", withTracks({{"production", {release(std::nullopt)}}}), "production", false},
      {"drafts then completed", withTracks({{"production", {release("draft"), release("completed")}}}), "production",
       false},
      {"later empty beta replaces earlier", withTracks({{"beta", {release("completed")}}, {"beta", {}}}), std::nullopt,
       true},
      {"custom track only", withTracks({{"friends", {release("completed")}}}), std::nullopt, true},
      {"internal only", withTracks({{"internal", {release("completed")}}}), "internal", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.state.metadataOnlyTrack(), c.metadataTrack) << c.name;
    EXPECT_EQ(c.state.isDraftApp(), c.draft) << c.name;
  }
}

TEST(PlayStateDerived, ReleaseStatusTexts) {
  EXPECT_EQ(PlayReleaseStatus::all(),
            (std::vector<std::string>{"draft", "inProgress", "halted", "completed", "statusUnspecified"}));
}

PlayState fullState() {
  PlayState state;
  state.pkg = "com.example.app";
  state.fetchedAt = Instant(milliseconds(1'760'000'000'123));
  ReleaseInfo info;
  info.versionCodes = {41, 42};
  info.status = "inProgress";
  info.userFraction = 0.25;
  info.releaseNotes = {{"en-US", "Fixes"}, {std::nullopt, std::nullopt}};
  state.tracks = {{"production", {info}}, {"beta", {}}};
  ReviewInfo review;
  review.reviewId = "gp:1";
  review.authorName = "Ana";
  review.starRating = 5;
  review.comment = "Great/fine";
  review.lastModified = Instant(milliseconds(1'700'000'000'500));
  review.replyText = "Thanks";
  ReviewInfo bare;
  bare.reviewId = "gp:2";
  state.reviews = {review, bare};
  state.listingLocales = {"de-DE", "en-US"};
  state.reviewsError = "HTTP 500: boom";
  return state;
}

TEST(PlayStateJSON, WritesSortedCompactKeysAndOmitsAbsentValues) {
  const std::string written = fullState().toJSON().encoded(false);
  EXPECT_EQ(written,
            R"({"cachedFromDisk":false,"fetchedAt":"2025-10-09T08:53:20.123Z","listingLocales":["de-DE","en-US"],)"
            R"("pkg":"com.example.app","rateLimited":false,"reviews":[{"authorName":"Ana","comment":"Great/fine",)"
            R"("lastModified":"2023-11-14T22:13:20.500Z","replyText":"Thanks","reviewId":"gp:1","starRating":5},)"
            R"({"reviewId":"gp:2"}],"reviewsError":"HTTP 500: boom","serviceAccountAvailable":true,)"
            R"("tracks":[{"releases":[{"releaseNotes":[{"language":"en-US","text":"Fixes"},{}],"status":"inProgress",)"
            R"("userFraction":0.25,"versionCodes":[41,42]}],"track":"production"},{"releases":[],"track":"beta"}]})");
  EXPECT_EQ(PlayState::fromJSON(JSONValue::parse(written)), fullState());

  const std::string empty = PlayState().toJSON().encoded(false);
  EXPECT_EQ(empty,
            R"({"cachedFromDisk":false,"listingLocales":[],"rateLimited":false,"reviews":[],)"
            R"("serviceAccountAvailable":true,"tracks":[]})");
}

TEST(PlayStateJSON, WritesTheSameUnderAGermanLocaleAndAnotherZone) {
  const std::string before = fullState().toJSON().encoded(false);
  const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
  const char* oldTZ = std::getenv("TZ");
  const std::optional<std::string> savedTZ = oldTZ ? std::optional<std::string>(oldTZ) : std::nullopt;
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const std::string german = fullState().toJSON().encoded(false);
  const PlayState read = PlayState::fromJSON(JSONValue::parse(german));
  std::setlocale(LC_ALL, oldLocale.c_str());
  if (savedTZ) {
    setenv("TZ", savedTZ->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  EXPECT_EQ(german, before);
  EXPECT_NE(german.find(R"("userFraction":0.25)"), std::string::npos);
  EXPECT_EQ(read, fullState());
}

TEST(PlayStateJSON, MissingAndNullKeysTakeTheirDefaults) {
  const PlayState empty = PlayState::fromJSON(JSONValue::parse("{}"));
  EXPECT_EQ(empty, PlayState());
  EXPECT_TRUE(empty.serviceAccountAvailable);

  const PlayState nulls = PlayState::fromJSON(JSONValue::parse(
      R"({"serviceAccountAvailable":null,"rateLimited":null,"pkg":null,"tracks":[{"track":null,"releases":[{}]}],"unknown":7})"));
  EXPECT_TRUE(nulls.serviceAccountAvailable);
  EXPECT_FALSE(nulls.rateLimited);
  EXPECT_FALSE(nulls.pkg);
  ASSERT_EQ(nulls.tracks.size(), 1u);
  EXPECT_EQ(nulls.tracks[0].track, "");
  EXPECT_EQ(nulls.tracks[0].releases, std::vector<ReleaseInfo>{ReleaseInfo{}});
}

TEST(PlayStateJSON, AnyWrongValueFailsTheWholeState) {
  const std::vector<const char*> bad = {
      R"({"reviews":[{"authorName":"x"}]})",
      R"({"reviews":[{"reviewId":null}]})",
      R"({"tracks":[{"releases":[{"versionCodes":["12"]}]}]})",
      R"({"rateLimited":1})",
      R"({"tracks":{}})",
      R"({"fetchedAt":12})",
      R"([])",
      R"({"listingLocales":[1]})",
      R"({"tracks":[{"releases":[{"userFraction":true}]}]})",
  };
  for (const char* text : bad) EXPECT_THROW(PlayState::fromJSON(JSONValue::parse(text)), JSONDecodeError) << text;

  try {
    PlayState::fromJSON(JSONValue::parse(R"({"fetchedAt":"yesterday"})"));
    FAIL();
  } catch (const JSONDecodeError& error) {
    EXPECT_STREQ(error.what(), "unparseable ISO date: yesterday");
  }
}

TEST(PlayStateJSON, ReadsDatesWithoutFractionOrWithAnOffset) {
  const Instant expected = Instant(seconds(1'760'000'000));
  for (const char* text : {"2025-10-09T08:53:20Z", "2025-10-09T08:53:20+00:00", "2025-10-09T10:53:20.000+02:00",
                           "2025-10-09T08:53:20"}) {
    const PlayState state = PlayState::fromJSON(JSONValue::object({{"fetchedAt", text}}));
    EXPECT_EQ(state.fetchedAt, expected) << text;
  }
}

TEST(PlayStateJSON, SidecarFileNameReplacesSlashes) {
  EXPECT_EQ(PlayState::sidecarFileName("com.example.app"), "com.example.app.json");
  EXPECT_EQ(PlayState::sidecarFileName("a/b"), "a_b.json");
  EXPECT_EQ(PlayState::sidecarFileName("a/b"), PlayState::sidecarFileName("a_b"));
}

}  // namespace
}  // namespace tw
