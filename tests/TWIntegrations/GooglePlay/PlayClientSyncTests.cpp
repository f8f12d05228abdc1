#include <gtest/gtest.h>

#include <thread>

#include "PlayTestSupport.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw {
namespace {

using namespace std::chrono;
using playtest::PlayRig;

const char* const pkg = "com.example.app";

const char* const tracksBody = R"({"kind":"androidpublisher#tracksListResponse","tracks":[
  {"track":"production","releases":[{"name":"1.0.3","versionCodes":["42"],"status":"completed",
    "releaseNotes":[{"language":"en-US","text":"Bug fixes"}]}]},
  {"track":"beta","releases":[{"versionCodes":["123",456,"x"],"status":"inProgress","userFraction":0.2}]}]})";

const char* const listingsBody = R"({"kind":"androidpublisher#listingsListResponse","listings":[
  {"language":"fr-FR","title":"Appli"},{"language":"de-DE","title":"App"},{"language":"fr-FR"},{"title":"none"}]})";

const char* const reviewsBody = R"({"reviews":[
  {"reviewId":"gp:AOqpTOE","authorName":"Jane","comments":[
    {"userComment":{"text":"Nice","starRating":5,"lastModified":{"seconds":"1700000000","nanos":500000000}}},
    {"developerComment":{"text":"Thanks!","lastModified":{"seconds":"1700000100","nanos":0}}}]},
  {"reviewId":"gp:2","comments":[
    {"userComment":{"text":"first","starRating":2,"lastModified":{"seconds":1600000000,"nanos":0}}},
    {"userComment":{"text":"second","lastModified":{"seconds":"1650000000"}}}]},
  {"authorName":"no id"}],
  "tokenPagination":{"nextPageToken":"next"}})";

void routeHappySync(PlayRig& rig) {
  rig.routes.add("POST", "/applications/com.example.app/edits", 200, R"({"id":"09876","expiryTimeSeconds":"1760003600"})");
  rig.routes.add("GET", "/applications/com.example.app/edits/09876/tracks", 200, tracksBody);
  rig.routes.add("GET", "/applications/com.example.app/edits/09876/listings", 200, listingsBody);
  rig.routes.add("DELETE", "/applications/com.example.app/edits/09876", 204, "");
  rig.routes.add("GET", "/applications/com.example.app/reviews?maxResults=50", 200, reviewsBody);
}

const std::vector<std::string> fullSyncRequests = {
    "POST /applications/com.example.app/edits", "GET /applications/com.example.app/edits/09876/tracks",
    "GET /applications/com.example.app/edits/09876/listings", "DELETE /applications/com.example.app/edits/09876",
    "GET /applications/com.example.app/reviews?maxResults=50"};

TEST(PlayClientSync, FetchesTracksListingsAndReviewsAndWritesTheSidecar) {
  PlayRig rig;
  routeHappySync(rig);
  const PlayState state = rig.client->sync(pkg, false);

  EXPECT_EQ(rig.requestLines(), fullSyncRequests);
  EXPECT_EQ(rig.counted(), 5);
  EXPECT_EQ(rig.tokenRequests, 1);
  EXPECT_EQ(state.pkg, pkg);
  EXPECT_EQ(state.fetchedAt, rig.wallNow);
  EXPECT_FALSE(state.error);
  EXPECT_FALSE(state.reviewsError);
  EXPECT_FALSE(state.cachedFromDisk || state.rateLimited);
  EXPECT_TRUE(state.serviceAccountAvailable);
  EXPECT_EQ(state.listingLocales, (std::vector<std::string>{"de-DE", "fr-FR"}));

  ASSERT_EQ(state.tracks.size(), 2u);
  EXPECT_EQ(state.tracks[0].track, "production");
  EXPECT_EQ(state.tracks[0].releases[0].versionCodes, std::vector<std::int64_t>{42});
  EXPECT_EQ(state.tracks[0].releases[0].releaseNotes, (std::vector<ReleaseNote>{{"en-US", "Bug fixes"}}));
  EXPECT_EQ(state.tracks[1].releases[0].versionCodes, (std::vector<std::int64_t>{123, 456}));
  EXPECT_EQ(state.tracks[1].releases[0].userFraction, 0.2);
  EXPECT_EQ(state.metadataOnlyTrack(), "production");

  ASSERT_EQ(state.reviews.size(), 3u);
  EXPECT_EQ(state.reviews[0].reviewId, "gp:AOqpTOE");
  EXPECT_EQ(state.reviews[0].comment, "Nice");
  EXPECT_EQ(state.reviews[0].starRating, 5);
  EXPECT_EQ(state.reviews[0].lastModified, Instant(milliseconds(1'700'000'000'500)));
  EXPECT_EQ(state.reviews[0].replyText, "Thanks!");
  // The later user comment decides; its missing rating clears the earlier one, and a time
  // without nanos is no time.
  EXPECT_EQ(state.reviews[1].comment, "second");
  EXPECT_EQ(state.reviews[1].starRating, std::nullopt);
  EXPECT_EQ(state.reviews[1].lastModified, std::nullopt);
  EXPECT_EQ(state.reviews[2].reviewId, "");

  const std::string file = playtest::readText(rig.cacheDir() / "com.example.app.json");
  EXPECT_EQ(file.find('\n'), std::string::npos);
  EXPECT_EQ(file, state.toJSON().encoded(false));
}

TEST(PlayClientSync, AnUnforcedSyncWithinAMinuteServesTheCachedState) {
  PlayRig rig;
  routeHappySync(rig);
  const PlayState first = rig.client->sync(pkg, false);
  rig.advance(10);

  const PlayState limited = rig.client->sync(pkg, false);
  EXPECT_EQ(rig.transport->requestCount(), 5u);
  EXPECT_TRUE(limited.rateLimited);
  EXPECT_TRUE(limited.serviceAccountAvailable);
  EXPECT_EQ(limited.nextSyncAt, rig.wallNow + seconds(50));
  EXPECT_EQ(rig.client->nextSyncAt(pkg), rig.wallNow + seconds(50));
  EXPECT_EQ(limited.tracks, first.tracks);

  const PlayState forced = rig.client->sync(pkg, true);
  EXPECT_EQ(rig.transport->requestCount(), 10u);
  EXPECT_FALSE(forced.rateLimited);

  rig.advance(60);
  EXPECT_FALSE(rig.client->nextSyncAt(pkg));
  rig.client->clearCache();
  EXPECT_FALSE(rig.client->nextSyncAt(pkg));
}

TEST(PlayClientSync, MemoryEntryExpiresAfterAnHourAndTheSidecarIsReadBack) {
  PlayRig rig;
  EXPECT_FALSE(rig.client->cachedState(pkg));  // never synced, no file
  routeHappySync(rig);
  const PlayState synced = rig.client->sync(pkg, false);

  const auto fromMemory = rig.client->cachedState(pkg);
  ASSERT_TRUE(fromMemory);
  EXPECT_FALSE(fromMemory->cachedFromDisk);

  rig.advance(3601);
  const auto fromDisk = rig.client->cachedState(pkg);
  ASSERT_TRUE(fromDisk);
  EXPECT_TRUE(fromDisk->cachedFromDisk);
  PlayState expected = synced;
  expected.cachedFromDisk = true;
  EXPECT_EQ(*fromDisk, expected);

  // Fresh again for an hour: a removed file goes unnoticed until then.
  std::filesystem::remove(rig.cacheDir() / "com.example.app.json");
  rig.advance(3599);
  EXPECT_TRUE(rig.client->cachedState(pkg));
  rig.advance(2);
  EXPECT_FALSE(rig.client->cachedState(pkg));
}

TEST(PlayClientSync, ClearCacheRereadsTheFileAndLiftsTheRateLimit) {
  PlayRig rig;
  routeHappySync(rig);
  rig.client->sync(pkg, false);
  rig.client->clearCache();
  const auto cached = rig.client->cachedState(pkg);
  ASSERT_TRUE(cached);
  EXPECT_TRUE(cached->cachedFromDisk);
  const PlayState again = rig.client->sync(pkg, false);
  EXPECT_FALSE(again.rateLimited);
  EXPECT_EQ(rig.transport->requestCount(), 10u);
}

TEST(PlayClientSync, ListingsFailureLeavesLanguagesEmpty) {
  PlayRig rig;
  routeHappySync(rig);
  rig.routes.set("GET", "/applications/com.example.app/edits/09876/listings", 403,
                 R"({"error":{"message":"denied","status":"PERMISSION_DENIED"}})");
  playtest::LogCapture log;
  const PlayState state = rig.client->sync(pkg, false);
  EXPECT_FALSE(state.error);
  EXPECT_TRUE(state.listingLocales.empty());
  EXPECT_EQ(state.tracks.size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(rig.cacheDir() / "com.example.app.json"));
  EXPECT_NE(log.text().find("listings fetch failed for com.example.app: HTTP 403: PERMISSION_DENIED: denied"),
            std::string::npos);
}

TEST(PlayClientSync, TracksFailureKeepsTheLastGoodStateAndIsNotRateLimited) {
  PlayRig rig;
  routeHappySync(rig);
  const PlayState good = rig.client->sync(pkg, false);
  const std::string fileBefore = playtest::readText(rig.cacheDir() / "com.example.app.json");

  rig.advance(120);
  rig.routes.set("GET", "/applications/com.example.app/edits/09876/tracks", 403,
                 R"({"error":{"message":"The caller does not have permission","status":"PERMISSION_DENIED"}})");
  const std::size_t before = rig.transport->requestCount();
  const PlayState failed = rig.client->sync(pkg, false);
  const auto lines = rig.requestLines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
            (std::vector<std::string>{"POST /applications/com.example.app/edits",
                                      "GET /applications/com.example.app/edits/09876/tracks",
                                      "DELETE /applications/com.example.app/edits/09876"}));
  EXPECT_EQ(failed.error,
            "HTTP 403: tracks fetch failed: 403: PERMISSION_DENIED: The caller does not have permission");
  EXPECT_EQ(failed.tracks, good.tracks);
  EXPECT_EQ(failed.reviews, good.reviews);
  EXPECT_TRUE(failed.serviceAccountAvailable);
  EXPECT_EQ(playtest::readText(rig.cacheDir() / "com.example.app.json"), fileBefore);

  // A failed sync leaves no minimum interval behind.
  rig.routes.set("GET", "/applications/com.example.app/edits/09876/tracks", 200, tracksBody);
  const PlayState retried = rig.client->sync(pkg, false);
  EXPECT_FALSE(retried.rateLimited);
  EXPECT_FALSE(retried.error);
}

TEST(PlayClientSync, ReviewsFailureStillSucceeds) {
  PlayRig rig;
  routeHappySync(rig);
  rig.routes.set("GET", "/applications/com.example.app/reviews?maxResults=50", 500, std::string(600, 'e'));
  const PlayState state = rig.client->sync(pkg, false);
  EXPECT_FALSE(state.error);
  EXPECT_TRUE(state.reviews.empty());
  ASSERT_TRUE(state.reviewsError);
  EXPECT_EQ(*state.reviewsError, "HTTP 500: " + std::string(200, 'e'));
  EXPECT_TRUE(std::filesystem::exists(rig.cacheDir() / "com.example.app.json"));
}

TEST(PlayClientSync, EditWithoutIdFailsWithoutADelete) {
  PlayRig rig;
  rig.routes.add("POST", "/applications/com.example.app/edits", 200, "{}");
  const PlayState state = rig.client->sync(pkg, false);
  EXPECT_EQ(state.error, "HTTP 502: edits.insert returned no edit id");
  EXPECT_EQ(rig.requestLines(), std::vector<std::string>{"POST /applications/com.example.app/edits"});
  EXPECT_EQ(state.pkg, pkg);
  EXPECT_TRUE(state.serviceAccountAvailable);
  EXPECT_FALSE(std::filesystem::exists(rig.cacheDir()));
}

TEST(PlayClientSync, ErrorMessagesAreBoundedTo400Characters) {
  PlayRig rig;
  rig.routes.add("POST", "/applications/com.example.app/edits", 400,
                 R"({"error":{"message":")" + std::string(1000, 'm') + R"("}})");
  const PlayState state = rig.client->sync(pkg, false);
  ASSERT_TRUE(state.error);
  EXPECT_EQ(state.error->size(), 400u);
}

TEST(PlayClientSync, WithoutAKeyNothingIsRequested) {
  PlayRig rig;
  rig.keyPath.reset();
  PlayState state = rig.client->sync(pkg, true);
  EXPECT_EQ(state.error, "no service account configured");
  EXPECT_FALSE(state.serviceAccountAvailable);
  EXPECT_EQ(state.pkg, pkg);
  EXPECT_EQ(rig.transport->requestCount(), 0u);

  // An error already held by the cached state stays.
  PlayState stored;
  stored.pkg = pkg;
  stored.error = "HTTP 500: earlier";
  playtest::writeText(rig.cacheDir() / "com.example.app.json", stored.toJSON().encoded());
  state = rig.client->sync(pkg, false);
  EXPECT_EQ(state.error, "HTTP 500: earlier");
  EXPECT_FALSE(state.serviceAccountAvailable);
  EXPECT_TRUE(state.cachedFromDisk);
}

TEST(PlayClientSync, BrokenSidecarCountsAsNoStoredState) {
  PlayRig rig;
  for (const char* text : {"not json", R"({"reviews":[{}]})", R"({"fetchedAt":"soon"})"}) {
    playtest::writeText(rig.cacheDir() / "com.example.app.json", text);
    EXPECT_FALSE(rig.client->cachedState(pkg)) << text;
  }
  // Left in place until the next successful sync replaces it.
  EXPECT_TRUE(std::filesystem::exists(rig.cacheDir() / "com.example.app.json"));
}

TEST(PlayClientSync, PackageWithSlashUsesUnderscoreInTheFileName) {
  PlayRig rig;
  rig.routes.add("POST", "/applications/a%2Fb/edits", 200, R"({"id":"1"})");
  rig.routes.add("GET", "/applications/a%2Fb/edits/1/tracks", 200, "{}");
  rig.routes.add("GET", "/applications/a%2Fb/edits/1/listings", 200, "{}");
  rig.routes.add("DELETE", "/applications/a%2Fb/edits/1", 204, "");
  rig.routes.add("GET", "/applications/a%2Fb/reviews?maxResults=50", 200, "{}");
  const PlayState state = rig.client->sync("a/b", false);
  EXPECT_FALSE(state.error) << *state.error;
  EXPECT_TRUE(std::filesystem::exists(rig.cacheDir() / "a_b.json"));
}

TEST(PlayClientSync, SyncsOfOnePackageRunOneAfterAnother) {
  PlayRig rig;
  routeHappySync(rig);
  PlayState a;
  PlayState b;
  {
    std::jthread first([&] { a = rig.client->sync(pkg, false); });
    std::jthread second([&] { b = rig.client->sync(pkg, false); });
  }
  EXPECT_EQ(rig.transport->requestCount(), 5u);
  EXPECT_NE(a.rateLimited, b.rateLimited);
}

TEST(PlayClientSync, SidecarWriteFailureKeepsTheStateInMemory) {
  PlayRig rig;
  routeHappySync(rig);
  // A file where the cache folder belongs.
  playtest::writeText(rig.cacheDir(), "in the way");
  playtest::LogCapture log;
  const PlayState state = rig.client->sync(pkg, false);
  EXPECT_FALSE(state.error);
  EXPECT_NE(log.text().find("play-cache sidecar write failed for com.example.app"), std::string::npos);
  const auto cached = rig.client->cachedState(pkg);
  ASSERT_TRUE(cached);
  EXPECT_EQ(*cached, state);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The whole sync over real HTTPS against a loopback Play.
TEST(PlayClientSyncLoopback, SyncsAgainstALoopbackServer) {
  playtest::Scratch scratch;
  const std::string keyPath = (scratch.root() / "key.json").string();
  playtest::writeText(keyPath, "{}");
  playtest::LoopbackServer server([](const playtest::LoopbackServer::Seen& seen) {
    const std::string prefix = "/androidpublisher/v3/applications/com.example.app";
    playtest::LoopbackServer::Reply reply;
    if (seen.headers.count("authorization") == 0 || seen.headers.at("authorization") != "Bearer loop-token") {
      reply.status = 401;
    } else if (seen.method == "POST" && seen.path == prefix + "/edits") {
      reply.body = R"({"id":"777"})";
    } else if (seen.method == "GET" && seen.path == prefix + "/edits/777/tracks") {
      reply.body = tracksBody;
    } else if (seen.method == "GET" && seen.path == prefix + "/edits/777/listings") {
      reply.body = listingsBody;
    } else if (seen.method == "DELETE" && seen.path == prefix + "/edits/777") {
      reply.status = 204;
    } else if (seen.method == "GET" && seen.path == prefix + "/reviews?maxResults=50") {
      reply.body = reviewsBody;
    } else {
      reply.status = 404;
    }
    return reply;
  });
  PlayEndpoints endpoints;
  endpoints.apiBase = server.root() + "/androidpublisher/v3";
  PlayClient client(
      server.transport(), [](const std::string&, const std::vector<std::string>&, std::stop_token) { return std::string("loop-token"); },
      nullptr, scratch.root() / "play-cache", [&] { return std::optional<std::string>(keyPath); },
      PlayClient::systemMonotonic, PlayClient::systemWall, [](double, std::stop_token) {}, endpoints);
  const PlayState state = client.sync(pkg, false);
  EXPECT_FALSE(state.error) << *state.error;
  EXPECT_EQ(state.tracks.size(), 2u);
  EXPECT_EQ(state.listingLocales, (std::vector<std::string>{"de-DE", "fr-FR"}));
  EXPECT_EQ(state.reviews.size(), 3u);
  EXPECT_EQ(server.seen().size(), 5u);
  EXPECT_EQ(server.seen()[0].headers.at("content-type"), "application/json");
}

}  // namespace
}  // namespace tw
