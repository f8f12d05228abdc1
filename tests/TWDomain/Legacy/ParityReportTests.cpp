#include <gtest/gtest.h>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWDomain/Admob/AdmobStateStore.hpp"
#include "TWDomain/Legacy/ParityReport.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::TempFolder;
using testsupport::writeText;

const ParityReport::Time kNow = *ISODate::parse("2026-03-01T12:00:00Z");
double secondsAfterNow(double seconds) {
  return std::chrono::duration<double>(kNow.time_since_epoch()).count() + seconds;
}

PlayState playState(std::vector<TrackInfo> tracks) {
  PlayState state;
  state.fetchedAt = *ISODate::parse("2026-02-28T10:00:00Z");
  state.tracks = std::move(tracks);
  for (const char* id : {"r1", "r2"}) {
    ReviewInfo review;
    review.reviewId = id;
    state.reviews.push_back(review);
  }
  state.listingLocales = {"fr-FR", "en-US"};
  return state;
}

TrackInfo track(std::string name, std::optional<std::string> status, std::optional<double> fraction,
                std::vector<std::int64_t> codes) {
  return TrackInfo{std::move(name), {ReleaseInfo{std::move(codes), std::move(status), fraction, {}}}};
}

void writeSlice(const fs::path& dataFolder, const std::string& name, double expiresAt,
                const std::vector<AdmobRow>& rows) {
  JSONValue::Array values;
  for (const AdmobRow& row : rows) values.push_back(row.toJSON());
  writeText(dataFolder / "admob-cache" / name,
            JSONValue::object({{"expires_at", expiresAt}, {"rows", JSONValue(std::move(values))}}).encoded());
}

AdmobRow row(std::string date, double earnings, std::int64_t impressions) {
  AdmobRow value;
  value.date = std::move(date);
  value.earningsUSD = earnings;
  value.impressions = impressions;
  return value;
}

struct ParityFixture : ::testing::Test {
  TempFolder folder;
  fs::path tw = folder / "tw";
  fs::path tovrikA = folder / "tovrik-a";
  fs::path tovrikB = folder / "tovrik-b";
  ParityReport::Inputs inputs{"my_app", "com.example/app", "com.example.app", tw, tw / "caches", {tovrikA, tovrikB}};

  void writePlay(const fs::path& file, const PlayState& state) { writeText(file, state.toJSON().encoded()); }
  ParityReport::Document build() { return ParityReport::build(inputs, kNow); }
};

TEST_F(ParityFixture, EmptyFoldersGiveFourSectionsWithNotes) {
  inputs.pkg.reset();
  const ParityReport::Document document = build();
  ASSERT_EQ(document.sections.size(), 4u);
  EXPECT_EQ(document.sections[0].note, "app has no Android applicationId");
  EXPECT_EQ(document.sections[1].note,
            "neither tool has a cached App Store state for com.example.app \u2014 open Store State (IOS) in both, then re-run");
  EXPECT_EQ(document.sections[2].note, "no AdMob account linked in either tool");
  EXPECT_EQ(document.sections[3].note, "neither tool has unexpired AdMob report caches");
  for (const auto& section : document.sections) EXPECT_TRUE(section.rows.empty());
  EXPECT_EQ(document.generatedAt, "2026-03-01T12:00:00.000000+00:00");
  EXPECT_EQ(document.tovrikRuntimeDirs, (std::vector<std::string>{tovrikA.string(), tovrikB.string()}));

  inputs.pkg = "com.example/app";
  EXPECT_EQ(build().sections[0].note,
            "neither tool has a cached Play state for com.example/app \u2014 open Store State in both, then re-run");
}

TEST_F(ParityFixture, PlayRowsCompareTracksInProductOrderFirst) {
  writePlay(tw / "caches" / "play-cache" / "com.example_app.json",
            playState({track("production", "completed", std::nullopt, {12}), track("beta", "inProgress", 0.125, {41, 42})}));
  writeText(tovrikA / "play-cache" / "com.example_app.json", "{broken");
  writePlay(tovrikB / "play-cache" / "com.example_app.json",
            playState({track("beta", "inProgress", 0.125, {41, 42}), track("internal", "inProgress", 0.5, {}),
                       TrackInfo{"alpha", {}}}));
  const ParityReport::Section play = build().sections[0];
  EXPECT_EQ(play.note, std::nullopt);
  const std::vector<ParityReport::FieldRow> expected{
      {"fetched at", "2026-02-28T10:00:00.000000+00:00", "2026-02-28T10:00:00.000000+00:00", true},
      {"track production", "completed v12", std::nullopt, false},
      {"track beta", "inProgress 13% v41 \u00B7 v42", "inProgress 13% v41 \u00B7 v42", true},
      {"track internal", std::nullopt, "inProgress 50%", false},
      {"track alpha", std::nullopt, "no releases", false},
      {"reviews cached", "2", "2", true},
      {"listing locales", "en-US fr-FR", "en-US fr-FR", true}};
  EXPECT_EQ(play.rows, expected);
  EXPECT_EQ(play.mismatchCount(), 3);
}

TEST_F(ParityFixture, OnlyTheProductCachedAppStoreState) {
  IosStoreState state;
  TestFlightBuild testflight;
  testflight.buildId = "b1";
  state.testflightBuilds = {testflight};
  writeText(tw / "caches" / "asc-cache" / "com.example.app.json", state.encodedSidecar());
  const ParityReport::Section ios = build().sections[1];
  const std::vector<ParityReport::FieldRow> expected{{"fetched at", std::nullopt, std::nullopt, true},
                                                     {"latest TestFlight build", "none", std::nullopt, false},
                                                     {"TestFlight builds cached", "1", std::nullopt, false},
                                                     {"latest App Store version", "none", std::nullopt, false},
                                                     {"metadata locales", "", std::nullopt, false}};
  EXPECT_EQ(ios.rows, expected);
}

TEST_F(ParityFixture, AdmobLinkUsesTheFirstLinkedEarlierFolder) {
  AdmobState ours;
  ours.accountName = "accounts/pub-1";
  ours.apps["my_app"] = AdmobAppEntry{"ca-app-pub-1~2", std::nullopt, std::nullopt, std::nullopt};
  AdmobStateStore::save(tw, ours);
  writeText(tovrikA / "admob-state.json", R"({"schema_version":1,"account_name":"accounts/pub-old"})");
  AdmobState theirs;
  theirs.accountName = "accounts/pub-1";
  theirs.currencyCode = "USD";
  theirs.apps["my_app"] = AdmobAppEntry{};
  theirs.apps["other"] = AdmobAppEntry{"x", std::nullopt, std::nullopt, std::nullopt};
  AdmobStateStore::save(tovrikB, theirs);
  const std::vector<ParityReport::FieldRow> expected{{"account", "accounts/pub-1", "accounts/pub-1", true},
                                                     {"currency", "", "USD", false},
                                                     {"reporting time zone", "", "", true},
                                                     {"linked apps", "1", "2", false},
                                                     {"this app's AdMob id", "ca-app-pub-1~2", "not linked", false}};
  EXPECT_EQ(build().sections[2].rows, expected);
}

TEST_F(ParityFixture, AdmobTotalsCompareTheFreshestCommonSlice) {
  writeSlice(tw, "q1.json", secondsAfterNow(600), {row("2025-03-01", 1.0, 5)});
  writeSlice(tw, "q2.json", secondsAfterNow(1200),
             {row("2025-03-02", 1.23456, 10), row("2025-03-01", 0, 2), row("2025-03-02", 0, 1)});
  writeSlice(tovrikA, "q1.json", secondsAfterNow(9000), {row("2025-03-01", 1.0, 5)});
  writeSlice(tovrikA, "q2.json", secondsAfterNow(60), {row("2025-03-01", 1.23459, 13)});
  const ParityReport::Section totals = build().sections[3];
  EXPECT_EQ(totals.note, "2 common slices; comparing the freshest");
  const std::vector<ParityReport::FieldRow> expected{
      {"compared query", "q2", "q2", true},
      {"date range", "2025-03-01 \u2192 2025-03-02", "2025-03-01", true},
      {"earnings (account currency)", "1.2346", "1.2346", true},
      {"impressions", "13", "13", true},
      {"rows cached", "3", "1", false}};
  EXPECT_EQ(totals.rows, expected);
}

TEST_F(ParityFixture, NoCommonSliceNamesBothCounts) {
  for (const char* name : {"a.json", "b.json", "c.json"}) writeSlice(tw, name, secondsAfterNow(60), {});
  writeSlice(tovrikA, "a.json", secondsAfterNow(0), {});  // expired at now
  EXPECT_EQ(build().sections[3].note,
            "no common cached AdMob query (TW: 3, tovrik: 0 unexpired slices) \u2014 open the AdMob section in both tools "
            "on the same day, then re-run");
}

TEST(ParitySlicesTest, LoadsOnlyUnexpiredJsonSlices) {
  TempFolder folder;
  EXPECT_TRUE(ParityReport::loadSlices(folder / "missing", kNow).empty());
  writeSlice(folder.path(), "q.json", secondsAfterNow(0.001), {row("2025-03-01", 1, 1)});
  writeSlice(folder.path(), "q.JSON", secondsAfterNow(60), {});
  writeSlice(folder.path(), "q.json.bak", secondsAfterNow(60), {});
  writeSlice(folder.path(), "gone.json", secondsAfterNow(0), {});
  writeText(folder / "admob-cache" / "norows.json", R"({"expires_at":9e12})");
  writeText(folder / "admob-cache" / "noexpiry.json", R"({"rows":[]})");
  writeText(folder / "admob-cache" / "badrow.json", R"({"expires_at":9e12,"rows":[{"impressions":"x"}]})");
  const ParityReport::SliceMap slices = ParityReport::loadSlices(folder / "admob-cache", kNow);
  ASSERT_EQ(slices.size(), 1u);
  EXPECT_EQ(slices.at("q").rows.size(), 1u);
}

TEST(ParitySlicesTest, EarlierFoldersWinUnlessTheirSliceExpired) {
  TempFolder folder;
  writeSlice(folder / "a", "s.json", secondsAfterNow(60), {row("first", 0, 0)});
  writeSlice(folder / "b", "s.json", secondsAfterNow(60), {row("second", 0, 0)});
  writeSlice(folder / "a", "t.json", secondsAfterNow(-1), {row("first", 0, 0)});
  writeSlice(folder / "b", "t.json", secondsAfterNow(60), {row("second", 0, 0)});
  const ParityReport::SliceMap merged = ParityReport::mergedSlices({folder / "a", folder / "b"}, kNow);
  EXPECT_EQ(merged.at("s").rows.front().date, "first");
  EXPECT_EQ(merged.at("t").rows.front().date, "second");
  EXPECT_EQ(ParityReport::dateRange({}), "empty");
}

TEST(ParityDocumentTest, JsonLeavesAbsentValuesOutAndReadsBack) {
  ParityReport::Document document{"my_app", "2026-03-01T12:00:00.000000+00:00", {"/tmp/a/b"},
                                  {ParityReport::Section{"Play store state", std::nullopt, {{"reviews cached", "2", std::nullopt, false}}}}};
  const std::string data = document.jsonData();
  EXPECT_NE(data.find("\"/tmp/a/b\""), std::string::npos);
  const JSONValue json = JSONValue::parse(data);
  const JSONValue& rowValue = (*(*json["sections"]->arrayValue())[0]["rows"]->arrayValue())[0];
  EXPECT_EQ(rowValue, JSONValue::object({{"field", "reviews cached"}, {"matches", false}, {"tw", "2"}}));
  EXPECT_EQ(ParityReport::Document::fromJSON(json), document);
  EXPECT_EQ(document.mismatchCount(), 1);
  EXPECT_THROW(ParityReport::Document::fromJSON(JSONValue::object({{"appId", "x"}})), JSONDecodeError);
}

}  // namespace
}  // namespace tw
