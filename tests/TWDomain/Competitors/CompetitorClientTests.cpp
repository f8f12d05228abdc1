// The competitor client over a real cache folder and fake store functions: what is due, how a
// history grows, and how store failures degrade instead of failing.
#include "TWDomain/Competitors/CompetitorClient.hpp"

#include <gtest/gtest.h>

#include "../DomainTestSupport.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

CompetitorSnapshot listedAs(std::optional<double> rating, std::string version = "1.0",
                            std::optional<std::int64_t> ratingCount = 10) {
  CompetitorSnapshot snapshot;
  snapshot.version = std::move(version);
  snapshot.rating = rating;
  snapshot.ratingCount = ratingCount;
  snapshot.title = "Tide Pro";
  return snapshot;
}

class CompetitorClientTest : public ::testing::Test {
 protected:
  CompetitorClientTest() {
    CompetitorClient::Deps deps;
    deps.cacheDir = dir_.path() / "competitor-cache";
    deps.playScrapingEnabled = [this] { return playEnabled_; };
    deps.fetchAppleBatch = [this](const std::vector<std::string>& ids, const std::string&) {
      batches_.push_back(ids);
      if (appleFails_) throw std::runtime_error("HTTP 503");
      std::map<std::string, CompetitorSnapshot> found;
      for (const std::string& id : ids)
        if (store_.count(id)) found[id] = store_.at(id);
      return found;
    };
    deps.now = [this] { return now_; };
    client_.emplace(std::move(deps));
  }
  std::string stamp() const { return ISODate::string(now_); }
  CompetitorItem apple(const std::string& id) const { return {CompetitorStoreKind::apple, id, "Tracked", {}, false}; }

  test::TempDir dir_;
  Instant now_ = *ISODate::parse("2025-05-01T10:00:00Z");
  bool playEnabled_ = false;
  bool appleFails_ = false;
  std::map<std::string, CompetitorSnapshot> store_;
  std::vector<std::vector<std::string>> batches_;
  std::optional<CompetitorClient> client_;
};

TEST_F(CompetitorClientTest, RefreshFetchesOnlyWhatIsDueAndKeepsOneSnapshotPerContent) {
  EXPECT_TRUE(client_->refresh({}, "us", "en", false).listings.empty());
  EXPECT_TRUE(batches_.empty());

  store_["111"] = listedAs(4.49);
  const auto first = client_->refresh({apple("111"), apple("222")}, "us", "en", false);
  ASSERT_EQ(first.listings.size(), 1u) << "222 has neither a store answer nor a history";
  EXPECT_EQ(first.listings[0].name, "Tide Pro");
  EXPECT_EQ(first.listings[0].lastChecked, stamp());
  EXPECT_EQ(batches_.back(), (std::vector<std::string>{"111", "222"}));

  const std::string firstStamp = stamp();
  now_ += 5h + 59min;
  client_->refresh({apple("111")}, "us", "en", false);
  EXPECT_EQ(batches_.size(), 1u) << "seen less than six hours ago";
  EXPECT_EQ(client_->cachedListings({apple("111")})[0].lastChecked, firstStamp);

  now_ += 1min;
  store_["111"] = listedAs(4.51, "1.0", 99);
  client_->refresh({apple("111")}, "us", "en", false);
  ASSERT_EQ(batches_.size(), 2u) << "exactly six hours is due";
  std::vector<CompetitorSnapshot> history = client_->history(CompetitorStoreKind::apple, "111");
  ASSERT_EQ(history.size(), 1u) << "4.49 and 4.51 are both 4.5";
  EXPECT_EQ(history[0].lastSeen, stamp());
  EXPECT_EQ(history[0].ratingCount, 10) << "fields that are not compared keep their stored values";

  store_["111"] = listedAs(4.56);
  client_->refresh({apple("111")}, "us", "en", true);
  history = client_->history(CompetitorStoreKind::apple, "111");
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].firstSeen, stamp());
}

TEST_F(CompetitorClientTest, HistoryKeepsTheNewest24AndSkipsDamagedEntries) {
  for (int n = 0; n < 25; ++n)
    client_->record(CompetitorStoreKind::play, "com.rival/app", listedAs(std::nullopt, "1." + std::to_string(n)),
                    stamp());
  const fs::path file = dir_.path() / "competitor-cache/play/com.rival_app.json";
  const JSONValue stored = JSONValue::parse(test::readFile(file));
  EXPECT_EQ(*stored["id"], JSONValue("com.rival/app"));
  EXPECT_EQ(*stored["store"], JSONValue("play"));
  const auto history = client_->readSidecar(CompetitorStoreKind::play, "com.rival/app");
  ASSERT_EQ(history.size(), 24u);
  EXPECT_EQ(history.front().version, "1.1");

  test::writeFile(file, R"({"snapshots": [{"version": "1"}, {"rating": "high"}, {}]})");
  EXPECT_EQ(client_->readSidecar(CompetitorStoreKind::play, "com.rival/app").size(), 2u);
  test::writeFile(file, "not json");
  EXPECT_TRUE(client_->readSidecar(CompetitorStoreKind::play, "com.rival/app").empty());
  EXPECT_TRUE(client_->readSidecar(CompetitorStoreKind::apple, "../../escape").empty());
}

TEST_F(CompetitorClientTest, StoreFailuresDegradeWithoutFailing) {
  client_->record(CompetitorStoreKind::apple, "111", listedAs(4.0), "2025-04-01T00:00:00.000000+00:00");
  appleFails_ = true;
  const auto failed = client_->refresh({apple("111"), apple("222")}, "us", "en", false);
  ASSERT_EQ(failed.listings.size(), 1u);
  EXPECT_EQ(failed.listings[0].lastChecked, "2025-04-01T00:00:00.000000+00:00");
  EXPECT_FALSE(failed.degraded);

  const CompetitorItem play{CompetitorStoreKind::play, "com.rival", "Rival", {}, false};
  EXPECT_TRUE(client_->refresh({play}, "us", "en", false).degraded) << "Play fetching is off";
  playEnabled_ = true;
  EXPECT_TRUE(client_->refresh({play}, "us", "en", false).degraded) << "no Play fetcher";
  client_->record(CompetitorStoreKind::play, "com.rival", listedAs(3.0), stamp());
  EXPECT_FALSE(client_->refresh({play}, "us", "en", false).degraded) << "fresh enough not to be fetched";

  const auto suggestions = client_->search("tides", "us", "en", false, 10);
  EXPECT_TRUE(suggestions.suggestions.empty());
  EXPECT_FALSE(suggestions.degraded);
  EXPECT_TRUE(client_->search("tides", "us", "en", true, 10).degraded);
}

TEST(CompetitorRecordsTest, ITunesResultsMapAndSnapshotsRoundTrip) {
  const JSONValue results = JSONValue::parse(
      R"([{"trackId": 42, "trackName": "Tide", "artworkUrl100": "https://i/100.png", "averageUserRating": 4.5,
      "userRatingCount": 120, "currentVersionReleaseDate": "2025-04-30T07:00:00Z", "screenshotUrls": ["a", "b"]},
      {"trackId": "43", "trackName": "Text id"}, {"trackName": "No id"}])");
  const auto byId = CompetitorClient::snapshotsByTrackId(*results.arrayValue());
  ASSERT_EQ(byId.size(), 1u);
  const CompetitorSnapshot& tide = byId.at("42");
  EXPECT_EQ(tide.iconUrl, "https://i/100.png");
  EXPECT_EQ(tide.releaseDate, "2025-04-30");
  EXPECT_EQ(tide.ratingCount, 120);
  EXPECT_EQ(tide.screenshotUrls.size(), 2u);
  EXPECT_EQ(CompetitorSnapshot::fromJSON(tide.toJSON()), tide);
  EXPECT_FALSE(CompetitorClient::suggestionFromITunes(results.arrayValue()->at(1)));

  const JSONValue empty = CompetitorSnapshot{}.toJSON();
  EXPECT_EQ(empty.objectValue()->size(), 14u);
  EXPECT_EQ(*empty["screenshot_urls"], JSONValue::array());
  EXPECT_EQ(CompetitorSnapshot::fromJSON(JSONValue::parse(R"({"screenshot_urls": null})")), CompetitorSnapshot{});
  CompetitorListing bare;
  bare.store = CompetitorStoreKind::play;
  bare.id = "x";
  bare.name = "X";
  const JSONValue listing = bare.jsonValue();
  EXPECT_EQ(listing.objectValue()->size(), 13u);
}

}  // namespace
}  // namespace tw
