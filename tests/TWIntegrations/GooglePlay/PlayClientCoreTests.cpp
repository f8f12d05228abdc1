#include <gtest/gtest.h>

#include "PlayTestSupport.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw {
namespace {

using playtest::PlayRig;

TEST(PlayClientCall, RetriesOnlyRateLimitAnswersWithTwoThenFourSeconds) {
  PlayRig rig;
  rig.routes.add("GET", "/x", 429, R"({"error":{"code":429,"message":"slow down","status":"RESOURCE_EXHAUSTED"}})");
  try {
    rig.client->call("GET", "/x", "tok");
    FAIL();
  } catch (const PlayHTTPError& error) {
    EXPECT_EQ(error.status(), 429);
    EXPECT_STREQ(error.what(), "HTTP 429: RESOURCE_EXHAUSTED: slow down");
  }
  EXPECT_EQ(rig.transport->requestCount(), 3u);
  EXPECT_EQ(rig.recordedSleeps(), (std::vector<double>{2.0, 4.0}));
  EXPECT_EQ(rig.counted(), 0);

  PlayRig second;
  second.routes.add("GET", "/x", 429);
  second.routes.add("GET", "/x", 200, R"({"ok":true})");
  EXPECT_EQ(second.client->call("GET", "/x", "tok"), R"({"ok":true})");
  EXPECT_EQ(second.recordedSleeps(), std::vector<double>{2.0});
  EXPECT_EQ(second.counted(), 1);
}

TEST(PlayClientCall, OtherFailuresEndAtOnce) {
  for (std::int64_t status : {403, 500, 503, 404}) {
    PlayRig rig;
    rig.routes.add("POST", "/x", status, "plain failure");
    try {
      rig.client->call("POST", "/x", "tok", std::string("{}"));
      FAIL() << status;
    } catch (const PlayHTTPError& error) {
      EXPECT_EQ(error.status(), status);
      EXPECT_EQ(error.body(), "plain failure");
    }
    EXPECT_EQ(rig.transport->requestCount(), 1u) << status;
    EXPECT_TRUE(rig.recordedSleeps().empty());
    EXPECT_EQ(rig.counted(), 0);
  }
  // A time-out is not retried either: the POST may already have reached Play.
  PlayRig rig;
  rig.routes.add("POST", "/x", HTTPTransportError(HTTPTransportError::Code::timedOut, "timed out"));
  EXPECT_THROW(rig.client->call("POST", "/x", "tok", std::string("{}")), HTTPTransportError);
  EXPECT_EQ(rig.transport->requestCount(), 1u);
}

TEST(PlayClientSend, SetsHeadersAndBodyAndReadsEmptySuccesses) {
  PlayRig rig;
  rig.routes.add("POST", "/with-body", 204, "");
  rig.routes.add("GET", "/without", 200, "");
  EXPECT_EQ(rig.client->call("POST", "/with-body", "tok", std::string("{\"a\":1}")), "");
  EXPECT_EQ(rig.client->call("GET", "/without", "tok"), "");
  EXPECT_EQ(rig.counted(), 2);

  const auto requests = rig.transport->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].url, std::string(playtest::apiBase) + "/with-body");
  EXPECT_EQ(playtest::headerValue(requests[0], "Authorization"), "Bearer tok");
  EXPECT_EQ(playtest::headerValue(requests[0], "Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body, "{\"a\":1}");
  EXPECT_EQ(requests[0].timeout, std::chrono::milliseconds(30'000));
  EXPECT_EQ(playtest::headerValue(requests[1], "Content-Type"), std::nullopt);
  EXPECT_EQ(requests[1].body, "");
}

TEST(PlayClientSend, RefusesPathsThatFormNoAddress) {
  PlayRig rig;
  for (const std::string path : {"/bad path", "no-slash", "/a\nb"}) {
    try {
      rig.client->call("GET", path, "tok");
      FAIL() << path;
    } catch (const PlayHTTPError& error) {
      EXPECT_EQ(error.status(), 0);
      EXPECT_EQ(error.body(), "bad URL path " + path);
      EXPECT_EQ(error.textForm(), "HTTP 0: bad URL path " + path);
    }
  }
  EXPECT_EQ(rig.transport->requestCount(), 0u);
  EXPECT_TRUE(rig.recordedSleeps().empty());
}

TEST(PlayClientSend, ErrorBodiesAreTextOrMarkedAndNeverCarryTheToken) {
  PlayRig rig;
  rig.routes.add("GET", "/binary", 500, std::string("\xff\xfe\x00oops", 7));
  rig.routes.add("GET", "/echo", 400, std::string("you sent Bearer ") + playtest::bearer);
  try {
    rig.client->call("GET", "/binary", "tok");
    FAIL();
  } catch (const PlayHTTPError& error) {
    EXPECT_EQ(error.body(), "<non-utf8>");
  }
  try {
    rig.client->call("GET", "/echo", playtest::bearer);
    FAIL();
  } catch (const PlayHTTPError& error) {
    EXPECT_EQ(std::string(error.what()).find(playtest::bearer), std::string::npos);
    EXPECT_NE(error.body().find("<redacted>"), std::string::npos);
  }
}

TEST(PlayPath, EncodesOutsideValuesAndRefusesDotSegments) {
  EXPECT_EQ(PlayPath().text("/applications/").value("com.example.app").text("/edits").build(),
            "/applications/com.example.app/edits");
  EXPECT_EQ(PlayPath().text("/applications/").value("a/../b?c#d e").build(), "/applications/a%2F..%2Fb%3Fc%23d%20e");
  EXPECT_EQ(PlayPath().text("/reviews/").value("gp:AOq").text(":reply").build(), "/reviews/gp%3AAOq:reply");
  for (const std::string bad : {"", ".", ".."}) {
    try {
      PlayPath().text("/applications/").value(bad).text("/edits").build();
      FAIL() << bad;
    } catch (const PlayHTTPError& error) {
      EXPECT_EQ(error.status(), 0);
      EXPECT_EQ(error.body(), "bad URL path /applications/" + bad + "/edits");
    }
  }
}

TEST(PlayHTTPErrorText, ReadsGoogleErrorsOrCutsTheBody) {
  const std::string longBody(300, 'x');
  struct Case {
    PlayHTTPError error;
    std::string text;
  };
  const std::vector<Case> cases = {
      {PlayHTTPError(403, R"({"error":{"code":403,"message":" denied ","status":"PERMISSION_DENIED"}})"),
       "HTTP 403: PERMISSION_DENIED: denied"},
      {PlayHTTPError(403, R"({"error":{"message":"denied"}})", "tracks fetch failed: 403"),
       "HTTP 403: tracks fetch failed: 403: denied"},
      {PlayHTTPError(400, R"(prefix {"error":{"message":"m","errors":[{"reason":"badRequest"}]}})"),
       "HTTP 400: badRequest: m"},
      {PlayHTTPError(401, R"({"error":"invalid_grant","error_description":" expired\n"})"),
       "HTTP 401: invalid_grant: expired"},
      {PlayHTTPError(401, R"({"error":"invalid_grant"})"), "HTTP 401: invalid_grant"},
      {PlayHTTPError(500, R"({"error":{"message":"  "}})"), R"(HTTP 500: {"error":{"message":"  "}})"},
      {PlayHTTPError(500, longBody), "HTTP 500: " + std::string(200, 'x')},
      {PlayHTTPError(502, "edits.insert returned no edit id"), "HTTP 502: edits.insert returned no edit id"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.textForm(), c.text);
  EXPECT_EQ(std::string(PlayPackageNotRegistered("com.x").what()), "Play has no record of package 'com.x'");
}

TEST(PlayClientEdit, DeleteFailureIsLoggedWithoutTheTokenAndNotCounted) {
  PlayRig rig;
  rig.routes.add("DELETE", "/applications/com.x/edits/e1", 500, std::string("echo ") + playtest::bearer);
  playtest::LogCapture log;
  EXPECT_NO_THROW(rig.client->deleteEdit("com.x", "e1", playtest::bearer));
  EXPECT_EQ(rig.transport->requestCount(), 1u);
  EXPECT_EQ(rig.counted(), 0);
  const std::string logged = log.text();
  EXPECT_NE(logged.find("edits delete failed for com.x/e1: HTTP 500"), std::string::npos) << logged;
  EXPECT_EQ(logged.find(playtest::bearer), std::string::npos);

  rig.routes.add("DELETE", "/applications/com.x/edits/e2", 204, "");
  rig.client->deleteEdit("com.x", "e2", "tok");
  EXPECT_EQ(rig.counted(), 1);
}

TEST(PlayClientEdit, OpenWithoutIdFailsWith502) {
  PlayRig rig;
  rig.routes.add("POST", "/applications/com.x/edits", 200, R"({"id":""})");
  try {
    rig.client->openEdit("com.x", "tok");
    FAIL();
  } catch (const PlayHTTPError& error) {
    EXPECT_EQ(error.status(), 502);
    EXPECT_STREQ(error.what(), "HTTP 502: edits.insert returned no edit id");
  }
}

TEST(PlayClientKey, ServiceAccountMustExistAtTheGivenPath) {
  PlayRig rig;
  EXPECT_TRUE(rig.client->isServiceAccountConfigured());
  std::filesystem::remove(*rig.keyPath);
  EXPECT_FALSE(rig.client->isServiceAccountConfigured());
  rig.keyPath.reset();
  EXPECT_FALSE(rig.client->resolveServiceAccountPath());
  try {
    rig.client->writeToken();
    FAIL();
  } catch (const PlayWriteError& error) {
    EXPECT_EQ(error.message(), "no service account configured");
  }
  EXPECT_EQ(rig.tokenRequests, 0);
}

TEST(PlayClientSleeper, StoppedWaitReturnsAtOnce) {
  std::stop_source source;
  source.request_stop();
  PlayClient::systemSleeper(3600, source.get_token());  // would hang the test if it waited
  SUCCEED();
}

}  // namespace
}  // namespace tw
