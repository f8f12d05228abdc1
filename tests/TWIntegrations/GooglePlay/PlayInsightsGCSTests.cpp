#include "TWIntegrations/GooglePlay/PlayInsightsGCS.hpp"

#include <gtest/gtest.h>

#include "PlayTestSupport.hpp"

namespace tw {
namespace {

using Kind = PlayInsightsClientError::Kind;

constexpr const char* storage = "https://storage.test/storage/v1";
constexpr const char* bucketUri = "gs://pubsite_prod_1234567890";

struct GCSRig {
  std::shared_ptr<playtest::FakeTransport> transport = std::make_shared<playtest::FakeTransport>();
  playtest::PlayRoutes routes;
  std::vector<double> sleeps;
  PlayInsightsGCSClient client{transport, [this](double seconds, std::stop_token) { sleeps.push_back(seconds); },
                               storage};

  GCSRig() {
    transport->setResponder([this](const HTTPRequest& request) { return routes.answer(request, storage); });
  }
};

const std::string listPath = "/b/pubsite_prod_1234567890/o?prefix=stats%2Finstalls%2Finstalls_com.x_202501";

TEST(PlayInsightsGCSParse, AcceptsOnlyReportBucketURIs) {
  const std::vector<std::pair<std::string, ParsedBucket>> good = {
      {"gs://pubsite_prod_1234567890", {"pubsite_prod_1234567890", "1234567890"}},
      {"  gs://pubsite_prod_1234567890123456789012345\n", {"pubsite_prod_1234567890123456789012345", "1234567890123456789012345"}},
      {"gs://pubsite_prod_rev_123456789012", {"pubsite_prod_rev_123456789012", "123456789012"}},
  };
  for (const auto& [text, parsed] : good) EXPECT_EQ(PlayInsightsGCS::parseBucket(text), parsed) << text;

  const std::vector<std::optional<std::string>> bad = {
      "gs://pubsite_prod_123456789",  "gs://pubsite_prod_12345678901234567890123456", "GS://pubsite_prod_1234567890",
      "gs://pubsite_prod_1234567890/", "gs://pubsite_prod_1234567890/stats",       "gs://other_1234567890",
      std::nullopt,                    " gs://x "};
  for (const auto& text : bad) {
    try {
      PlayInsightsGCS::parseBucket(text);
      FAIL() << text.value_or("<none>");
    } catch (const PlayInsightsClientError& error) {
      EXPECT_EQ(error.kind(), Kind::badBucketUri);
      EXPECT_EQ(error.message(), "Bucket URI must match gs://pubsite_prod[_rev]_<digits>; got '" + text.value_or("") + "'");
    }
  }
}

TEST(PlayInsightsGCSNames, PrefixesKindsAndCacheKeys) {
  EXPECT_EQ(PlayInsightsGCS::objectPrefix(PlayInsightsCategory::installs, "com.x", "202501"),
            "stats/installs/installs_com.x_202501");
  EXPECT_EQ(PlayInsightsGCS::objectPrefix(PlayInsightsCategory::ratings, "com.x", "202501"),
            "stats/ratings/ratings_com.x_202501");
  EXPECT_EQ(PlayInsightsGCS::objectPrefix(PlayInsightsCategory::acquisitions, "com.x", "202501"),
            "stats/store_performance/store_performance_com.x_202501");
  for (auto category : PlayInsightsGCS::allCategories())
    EXPECT_EQ(playInsightsCategoryFromString(toString(category)), category);
  EXPECT_FALSE(playInsightsCategoryFromString("Installs"));

  EXPECT_EQ(PlayInsightsGCS::cacheKey(bucketUri, "com.x", "installs", "202501"),
            "0fc16ffd6dbe628df5503d944f06ab86dfb37828");
  EXPECT_NE(PlayInsightsGCS::cacheKey(" gs://pubsite_prod_1234567890", "com.x", "installs", "202501"),
            PlayInsightsGCS::cacheKey(bucketUri, "com.x", "installs", "202501"));
}

TEST(PlayInsightsGCSNames, ClassifiesStatuses) {
  for (std::int64_t status : {401, 403}) EXPECT_EQ(PlayInsightsGCS::classify(status, "m")->kind(), Kind::permission);
  for (std::int64_t status : {429, 500, 502, 503, 504})
    EXPECT_EQ(PlayInsightsGCS::classify(status, "m")->kind(), Kind::transient);
  for (std::int64_t status : {400, 404, 501, 505, 200}) EXPECT_FALSE(PlayInsightsGCS::classify(status, "m"));
}

TEST(PlayInsightsGCSNames, PicksThePreferredThenFallbackThenFirstFile) {
  auto blobs = [](std::vector<std::string> names) {
    std::vector<GCSBlob> out;
    for (auto& name : names) out.push_back({"b", "stats/x_" + name + ".csv"});
    return out;
  };
  EXPECT_FALSE(PlayInsightsGCS::pickCsv({}, PlayInsightsCategory::installs));
  EXPECT_EQ(PlayInsightsGCS::pickCsv(blobs({"country", "overview", "os_version"}), PlayInsightsCategory::installs)->name,
            "stats/x_overview.csv");
  EXPECT_EQ(PlayInsightsGCS::pickCsv(blobs({"os_version", "device"}), PlayInsightsCategory::installs)->name,
            "stats/x_device.csv");
  EXPECT_EQ(PlayInsightsGCS::pickCsv(blobs({"traffic_source", "country"}), PlayInsightsCategory::acquisitions)->name,
            "stats/x_country.csv");
  EXPECT_EQ(PlayInsightsGCS::pickCsv(blobs({"traffic_source"}), PlayInsightsCategory::acquisitions)->name,
            "stats/x_traffic_source.csv");
}

TEST(PlayInsightsGCSClientTest, ListsEveryPageUntilATokenRepeats) {
  GCSRig rig;
  rig.routes.add("GET", listPath, 200,
                 R"({"items":[{"name":"stats/installs/installs_com.x_202501_country.csv"},{"size":"1"}],"nextPageToken":"p/2"})");
  rig.routes.add("GET", listPath + "&pageToken=p%2F2", 200,
                 R"({"items":[{"name":"stats/installs/installs_com.x_202501_overview.csv"}],"nextPageToken":"p/2"})");
  const auto blobs =
      rig.client.listCsvs("tok", std::string(bucketUri), PlayInsightsCategory::installs, "com.x", "202501");
  EXPECT_EQ(blobs, (std::vector<GCSBlob>{{"pubsite_prod_1234567890", "stats/installs/installs_com.x_202501_country.csv"},
                                         {"pubsite_prod_1234567890", "stats/installs/installs_com.x_202501_overview.csv"}}));
  EXPECT_EQ(rig.transport->requestCount(), 2u);
  const auto request = rig.transport->request(0);
  EXPECT_EQ(playtest::headerValue(request, "Authorization"), "Bearer tok");
  EXPECT_EQ(request.timeout, std::chrono::milliseconds(30'000));
}

TEST(PlayInsightsGCSClientTest, OddListingBodiesGiveNoObjects) {
  for (const char* body : {"not json", "{}", R"({"items":{}})", R"({"items":[{"name":"a"},3]})"}) {
    GCSRig rig;
    rig.routes.add("GET", listPath, 200, body);
    EXPECT_TRUE(rig.client.listObjects("tok", "pubsite_prod_1234567890", "stats/installs/installs_com.x_202501").empty())
        << body;
  }
}

TEST(PlayInsightsGCSClientTest, TransientFailureOnALaterPageRestartsTheListing) {
  GCSRig rig;
  rig.routes.add("GET", listPath, 200, R"({"items":[{"name":"a"}],"nextPageToken":"t"})");
  rig.routes.add("GET", listPath + "&pageToken=t", 503, "busy");
  rig.routes.add("GET", listPath + "&pageToken=t", 200, R"({"items":[{"name":"b"}]})");
  const auto blobs =
      rig.client.listCsvs("tok", std::string(bucketUri), PlayInsightsCategory::installs, "com.x", "202501");
  EXPECT_EQ(blobs.size(), 2u);
  EXPECT_EQ(rig.transport->requestCount(), 4u);
  ASSERT_EQ(rig.sleeps.size(), 1u);
}

TEST(PlayInsightsGCSClientTest, RetriesTransientFailuresWithJitteredWaits) {
  GCSRig rig;
  rig.routes.add("GET", "/b/bkt/o/x?alt=media", 503, "first");
  rig.routes.add("GET", "/b/bkt/o/x?alt=media", 503, "second");
  rig.routes.add("GET", "/b/bkt/o/x?alt=media", 503, R"({"error":{"code":503,"message":"Backend Error","errors":[{"reason":"backendError"}]}})");
  try {
    rig.client.download("tok", "bkt", "x");
    FAIL();
  } catch (const PlayInsightsClientError& error) {
    EXPECT_EQ(error.kind(), Kind::transient);
    EXPECT_EQ(error.message(), "HTTP 503 from GCS: backendError: Backend Error");
  }
  EXPECT_EQ(rig.transport->requestCount(), 3u);
  ASSERT_EQ(rig.sleeps.size(), 2u);
  EXPECT_GE(rig.sleeps[0], 0.3);
  EXPECT_LE(rig.sleeps[0], 0.5);
  EXPECT_GE(rig.sleeps[1], 0.6);
  EXPECT_LE(rig.sleeps[1], 1.0);

  GCSRig recovering;
  recovering.routes.add("GET", "/b/bkt/o/x?alt=media", 429, "slow");
  recovering.routes.add("GET", "/b/bkt/o/x?alt=media", 200, "a,b\n1,2\n");
  EXPECT_EQ(recovering.client.download("tok", "bkt", "x"), "a,b\n1,2\n");
  EXPECT_EQ(recovering.sleeps.size(), 1u);

  GCSRig offline;
  offline.routes.add("GET", "/b/bkt/o/x?alt=media",
                     HTTPTransportError(HTTPTransportError::Code::cannotConnectToHost, "could not connect"));
  try {
    offline.client.download("tok", "bkt", "x");
    FAIL();
  } catch (const PlayInsightsClientError& error) {
    EXPECT_EQ(error.kind(), Kind::transient);
    EXPECT_EQ(error.message(), "GCS network error: could not connect");
  }
  EXPECT_EQ(offline.transport->requestCount(), 3u);
}

TEST(PlayInsightsGCSClientTest, PermissionAndFatalFailuresAreNotRetried) {
  struct Case {
    std::int64_t status;
    std::string body;
    Kind kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {404, R"({"error":{"code":404,"message":"No such object"}})", Kind::fatal, "HTTP 404 from GCS: No such object"},
      {501, "nope", Kind::fatal, "HTTP 501 from GCS: nope"},
      {403, R"({"error":{"message":"denied","status":"PERMISSION_DENIED"}})", Kind::permission,
       "HTTP 403 from GCS: PERMISSION_DENIED: denied"},
      {400, std::string(700, 'z'), Kind::fatal, "HTTP 400 from GCS: " + std::string(500, 'z')},
      {400, "bad \xff byte", Kind::fatal, "HTTP 400 from GCS: bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) {
    GCSRig rig;
    rig.routes.add("GET", "/b/bkt/o/x?alt=media", c.status, c.body);
    try {
      rig.client.download("tok", "bkt", "x");
      FAIL() << c.status;
    } catch (const PlayInsightsClientError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.status;
      EXPECT_EQ(error.message(), c.message);
    }
    EXPECT_EQ(rig.transport->requestCount(), 1u);
    EXPECT_TRUE(rig.sleeps.empty());
  }
}

TEST(PlayInsightsGCSClientTest, EncodesObjectNamesAndChecksTheURIFirst) {
  GCSRig rig;
  rig.routes.add("GET", "/b/bkt/o/stats%2Finstalls%2Fa%20b.csv?alt=media", 200, "csv");
  EXPECT_EQ(rig.client.download("tok", "bkt", "stats/installs/a b.csv"), "csv");

  try {
    rig.client.listCsvs("tok", std::string("gs://nope"), PlayInsightsCategory::ratings, "com.x", "202501");
    FAIL();
  } catch (const PlayInsightsClientError& error) {
    EXPECT_EQ(error.kind(), Kind::badBucketUri);
  }
  EXPECT_EQ(rig.transport->requestCount(), 1u);
}

TEST(PlayInsightsGCSClientTest, DownloadsFromALoopbackBucket) {
  playtest::LoopbackServer server([](const playtest::LoopbackServer::Seen& seen) {
    playtest::LoopbackServer::Reply reply;
    reply.contentType = "text/csv";
    if (seen.path == "/storage/v1/b/pubsite_prod_1234567890/o/stats%2Fratings%2Fr_overview.csv?alt=media" &&
        seen.headers.at("authorization") == "Bearer gcs-token") {
      reply.body = "Date,Rating\n2025-01-01,4.5\n";
    } else {
      reply.status = 404;
    }
    return reply;
  });
  PlayInsightsGCSClient client(server.transport(), [](double, std::stop_token) {}, server.root() + "/storage/v1");
  EXPECT_EQ(client.download("gcs-token", "pubsite_prod_1234567890", "stats/ratings/r_overview.csv"),
            "Date,Rating\n2025-01-01,4.5\n");
}

}  // namespace
}  // namespace tw
