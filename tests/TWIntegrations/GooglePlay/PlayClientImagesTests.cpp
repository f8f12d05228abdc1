#include <gtest/gtest.h>

#include "PlayTestSupport.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw {
namespace {

using playtest::PlayRig;

const std::string edits = "/applications/com.example.app/edits";
const std::string listings = "/applications/com.example.app/edits/5/listings/";

void routeEdit(PlayRig& rig) {
  rig.routes.add("POST", edits, 200, R"({"id":"5"})");
  rig.routes.add("DELETE", edits + "/5", 204, "");
}

TEST(PlayImages, ListsEachLanguageAndTypeAndDeletesTheEdit) {
  PlayRig rig;
  routeEdit(rig);
  rig.routes.add("GET", listings + "en-US/icon", 200,
                 R"({"images":[{"id":"i1","url":"https://play-lh.googleusercontent.com/abc=w512","sha1":"x","sha256":"s1"},{"id":"i2"}]})");
  rig.routes.add("GET", listings + "en-US/phoneScreenshots", 200, "{}");
  rig.routes.add("GET", listings + "de-DE/icon", 404, "{}");
  rig.routes.add("GET", listings + "de-DE/phoneScreenshots", 404, "{}");
  const PlayImageListing listing =
      rig.client->listListingImages("com.example.app", {"en-US", "de-DE"}, {"icon", "phoneScreenshots"});
  const PlayImageListing expected = {
      {"en-US",
       {{"icon", {{"i1", "https://play-lh.googleusercontent.com/abc=w512", "s1"}, {"i2", "", std::nullopt}}},
        {"phoneScreenshots", {}}}},
      {"de-DE", {{"icon", {}}, {"phoneScreenshots", {}}}}};
  EXPECT_EQ(listing, expected);
  EXPECT_EQ(rig.requestLines().back(), "DELETE " + edits + "/5");
  EXPECT_EQ(rig.counted(), 1 + 2 + 1);  // open, two found types, delete
}

TEST(PlayImages, EmptyRequestsStillOpenAndDeleteAnEdit) {
  PlayRig rig;
  routeEdit(rig);
  EXPECT_TRUE(rig.client->listListingImages("com.example.app", {}, {"icon"}).empty());
  EXPECT_EQ(rig.requestLines(), (std::vector<std::string>{"POST " + edits, "DELETE " + edits + "/5"}));

  PlayRig noTypes;
  routeEdit(noTypes);
  const auto listing = noTypes.client->listListingImages("com.example.app", {"en-US", "fr-FR"}, {});
  EXPECT_EQ(listing, (PlayImageListing{{"en-US", {}}, {"fr-FR", {}}}));
  EXPECT_EQ(noTypes.transport->requestCount(), 2u);
}

TEST(PlayImages, AFailedTypeBecomesAWriteErrorAndTheEditIsDeleted) {
  PlayRig rig;
  routeEdit(rig);
  rig.routes.add("GET", listings + "de-DE/icon", 500,
                 R"({"error":{"code":500,"message":"Backend error","status":"INTERNAL"}})");
  try {
    rig.client->listListingImages("com.example.app", {"de-DE"}, {"icon"});
    FAIL();
  } catch (const PlayWriteError& error) {
    EXPECT_EQ(error.message(), "images.list failed (de-DE/icon): 500: INTERNAL: Backend error");
  }
  EXPECT_EQ(rig.requestLines().back(), "DELETE " + edits + "/5");

  PlayRig plain;
  routeEdit(plain);
  plain.routes.add("GET", listings + "de-DE/icon", 400, std::string(450, 'p'));
  try {
    plain.client->listListingImages("com.example.app", {"de-DE"}, {"icon"});
    FAIL();
  } catch (const PlayWriteError& error) {
    EXPECT_EQ(error.message(), "images.list failed (de-DE/icon): 400: " + std::string(400, 'p'));
  }

  PlayRig lost;
  routeEdit(lost);
  lost.routes.add("GET", listings + "de-DE/icon",
                  HTTPTransportError(HTTPTransportError::Code::networkConnectionLost, "lost"));
  EXPECT_THROW(lost.client->listListingImages("com.example.app", {"de-DE"}, {"icon"}), HTTPTransportError);
  EXPECT_EQ(lost.requestLines().back(), "DELETE " + edits + "/5");
}

TEST(PlayImages, ImageTypeIsEncodedIntoItsSegment) {
  PlayRig rig;
  routeEdit(rig);
  rig.routes.add("GET", listings + "en-US/icon%2F..%2F..%3Fx", 200, "{}");
  rig.client->listListingImages("com.example.app", {"en-US"}, {"icon/../..?x"});
  EXPECT_EQ(rig.requestLines()[1], "GET " + listings + "en-US/icon%2F..%2F..%3Fx");
}

TEST(PlayImageDownload, RewritesPlayImagesToFullSize) {
  PlayRig rig;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://play-lh.googleusercontent.com/abc-DEF=w526-h296", "https://play-lh.googleusercontent.com/abc-DEF=s0"},
      {"https://PLAY-LH.GoogleUserContent.com/abc=w526-h296?x=1", "https://PLAY-LH.GoogleUserContent.com/abc=s0?x=1"},
      {"https://googleusercontent.com/abc", "https://googleusercontent.com/abc=s0"},
      {"https://lh3.googleusercontent.com/a%20b=rw", "https://lh3.googleusercontent.com/a%20b=s0"},
      {"https://example.com/abc=w526", "https://example.com/abc=w526"},
      {"https://notgoogleusercontent.com/abc=w1", "https://notgoogleusercontent.com/abc=w1"},
  };
  for (const auto& [given, fetched] : cases) EXPECT_EQ(rig.client->fullSizeImageURL(given), fetched) << given;
}

TEST(PlayImageDownload, FetchesWithoutATokenAndRefusesNonHTTPSOrHostlessAddresses) {
  PlayRig rig;
  rig.transport->setResponder([](const HTTPRequest& request) -> playtest::PlayRoutes::Answer {
    if (request.url == "https://lh3.googleusercontent.com/img=s0") return HTTPResponse{200, std::string("\x89PNG\0", 5), {}};
    return HTTPResponse{404, "missing", {}};
  });
  EXPECT_EQ(rig.client->downloadImage("https://lh3.googleusercontent.com/img=w100", 30), std::string("\x89PNG\0", 5));
  const auto request = rig.transport->request(0);
  EXPECT_FALSE(playtest::headerValue(request, "Authorization"));
  EXPECT_EQ(request.timeout, std::chrono::milliseconds(30'000));
  EXPECT_EQ(rig.counted(), 0);

  try {
    rig.client->downloadImage("https://example.com/gone.png", 30);
    FAIL();
  } catch (const PlayHTTPError& error) {
    EXPECT_EQ(error.status(), 404);
    EXPECT_EQ(error.body(), "missing");
  }
  EXPECT_EQ(rig.transport->requestCount(), 2u);  // not retried

  for (const std::string bad : {"file:///etc/passwd", "http://example.com/a.png", "/relative/a.png", "https:///a.png", "https:a.png",
                                "not a url", ""}) {
    try {
      rig.client->downloadImage(bad, 30);
      FAIL() << bad;
    } catch (const PlayHTTPError& error) {
      EXPECT_EQ(error.status(), 0) << bad;
      EXPECT_EQ(error.body(), "bad image URL " + bad);
    }
  }
  EXPECT_EQ(rig.transport->requestCount(), 2u);
}

TEST(PlayImageDownload, DownloadsFromALoopbackImageHost) {
  playtest::LoopbackServer server([](const playtest::LoopbackServer::Seen& seen) {
    playtest::LoopbackServer::Reply reply;
    reply.contentType = "image/png";
    if (seen.path == "/img=s0") {
      reply.body = "PNGDATA";
    } else {
      reply.status = 404;
    }
    return reply;
  });
  playtest::Scratch scratch;
  PlayEndpoints endpoints;
  endpoints.userContentHost = "127.0.0.1";
  PlayClient client(server.transport(), nullptr, nullptr, scratch.root(), [] { return std::optional<std::string>(); },
                    PlayClient::systemMonotonic, PlayClient::systemWall, PlayClient::systemSleeper, endpoints);
  EXPECT_EQ(client.downloadImage(server.root() + "/img=w200-h100", 30), "PNGDATA");
  ASSERT_EQ(server.seen().size(), 1u);
  EXPECT_EQ(server.seen()[0].headers.count("authorization"), 0u);
}

}  // namespace
}  // namespace tw
