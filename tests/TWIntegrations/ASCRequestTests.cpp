#include <gtest/gtest.h>

#include "ASCTestSupport.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"

namespace tw {
namespace {

using asctest::ClientRig;
using C = HTTPTransportError::Code;

// ---- Requests and errors ------------------------------------------------------------------------

TEST(ASCRequestTests, ReadCarriesOrderedQueryAndOnlyTheBearerHeader) {
  ClientRig rig;
  rig.transport->push(200, "{}");
  const ASCResponse response = rig.client->call("/builds", "tok.en", {{"limit", "200"}, {"include", "preReleaseVersion"}});
  EXPECT_EQ(response, (ASCResponse{200, "{}"}));
  const auto requests = rig.transport->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, "https://api.test/v1/builds?limit=200&include=preReleaseVersion");
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].headers, (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer tok.en"}}));
  EXPECT_TRUE(requests[0].body.empty());
  EXPECT_EQ(requests[0].timeout, std::chrono::seconds(20));
  EXPECT_EQ(rig.counted(), 0) << "a single call counts nothing";
}

TEST(ASCRequestTests, QueryNamesAndValuesArePercentEncoded) {
  ClientRig rig;
  rig.transport->push(200);
  rig.client->call("/apps", "t", {{"filter[bundleId]", "com.a&b=c+d #"}, {"fields[x]", "a,b"}});
  EXPECT_EQ(rig.transport->requests()[0].url,
            "https://api.test/v1/apps?filter%5BbundleId%5D=com.a%26b%3Dc%2Bd%20%23&fields%5Bx%5D=a,b");
}

TEST(ASCRequestTests, WriteCarriesMethodJSONTypeAndBody) {
  ClientRig rig;
  rig.transport->push(200, "{\"data\":{}}");
  rig.client->write("PATCH", "/ageRatingDeclarations/42", "tok", "{\"a\":1}");
  const auto request = rig.transport->requests().at(0);
  EXPECT_EQ(request.url, "https://api.test/v1/ageRatingDeclarations/42");
  EXPECT_EQ(request.method, "PATCH");
  EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{
                                 {"Authorization", "Bearer tok"}, {"Content-Type", "application/json"}}));
  EXPECT_EQ(request.body, "{\"a\":1}");
}

TEST(ASCRequestTests, PathsThatAreNotPlainPathsAreBadURLs) {
  ClientRig rig;
  for (const std::string path : {"/apps/../users", "/apps/1?x=y", "/apps/1#f", "/apps/a b", "apps", "/apps//x", "/a/%zz"}) {
    try {
      rig.client->call(path, "t");
      ADD_FAILURE() << path;
    } catch (const ASCHTTPError& error) {
      EXPECT_EQ(error, ASCHTTPError(0, "bad URL " + path));
      EXPECT_EQ(std::string(error.what()), "ASC HTTP 0: bad URL " + path);
    }
    EXPECT_THROW(rig.client->write("POST", path, "t", "{}"), ASCHTTPError);
  }
  EXPECT_EQ(rig.transport->requestCount(), 0u);
}

TEST(ASCRequestTests, IdentifiersCannotLeaveTheirPathSegment) {
  ClientRig rig;
  rig.transport->push(200);
  rig.client->requestAppInfos("t", "12/../../users?x=1#y");
  EXPECT_EQ(rig.transport->requests().at(0).url,
            "https://api.test/v1/apps/12%2F..%2F..%2Fusers%3Fx%3D1%23y/appInfos?fields%5BappInfos%5D=appStoreState,state&limit=10");
  // A dot segment or an empty id is no resource: refused as a bad URL, tried three times, never sent.
  for (const std::string id : {"..", ".", ""}) {
    rig.sleeps.clear();
    try {
      rig.client->requestAppStoreVersions("t", id);
      ADD_FAILURE() << id;
    } catch (const ASCHTTPError& error) {
      EXPECT_EQ(error.status(), 0);
    }
    EXPECT_EQ(rig.sleeps, (std::vector<double>{2.0, 4.0}));
  }
  EXPECT_EQ(rig.transport->requestCount(), 1u);
}

TEST(ASCRequestTests, ErrorDescriptions) {
  EXPECT_STREQ(ASCHTTPError(503, "").what(), "ASC HTTP 503");
  EXPECT_STREQ(ASCHTTPError(404, "").what(), "ASC HTTP 404");
  EXPECT_STREQ(ASCHTTPError(409, "A: B").what(), "ASC HTTP 409: A: B");
}

TEST(ASCRequestTests, ErrorDetailFromBodies) {
  const std::string thousand(1000, 'x');
  struct Case {
    std::string body;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {R"({"errors":[{"status":"409","code":"ENTITY_ERROR","title":"A","detail":"B"},{"title":"C"}]})", "A: B"},
      {R"({"errors":[{"title":"Only title"}]})", "Only title"},
      {R"({"errors":[{"detail":"Only detail"}]})", "Only detail"},
      {R"({"errors":[{"title":"","detail":"B"}]})", ": B"},
      {R"({"meta":{"z":1,"a":"x/y"},"errors":[{"code":"X"}]})", R"({"errors":[{"code":"X"}],"meta":{"a":"x\/y","z":1}})"},
      {R"({"errors":"nope","b":1})", R"({"b":1,"errors":"nope"})"},
      {R"({"errors":[{"title":"T"},3]})", R"({"errors":[{"title":"T"},3]})"},
      {"plain text failure", "plain text failure"},
      {"", ""},
      {"{}", "{}"},
      {"[1,2]", "[1,2]"},
      {thousand, thousand.substr(0, 400)},
      {std::string("bad \xff utf8"), ""},
      {"\xc3\xa9" + std::string(500, 'e'), "\xc3\xa9" + std::string(399, 'e')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ASCErrorDetail::fromBody(c.body), c.detail) << c.body;
    EXPECT_EQ(ASCErrorDetail::fromText(c.body), c.detail) << c.body;
  }
  EXPECT_EQ(ASCErrorDetail::parse(R"({"errors":[{"title":"A","detail":"B"}]})"), "A: B");
  EXPECT_EQ(ASCErrorDetail::parse("plain text failure"), std::nullopt);
  EXPECT_EQ(ASCErrorDetail::parse(R"({"errors":[{"code":"X"}]})"), std::nullopt);
  EXPECT_EQ(ASCErrorDetail::parse("[]"), std::nullopt);
}

// ---- The retried request --------------------------------------------------------------------------

using Step = std::variant<int, C>;

struct RetryCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<double> sleeps;
  std::optional<std::int64_t> returnedStatus;
  std::optional<std::int64_t> errorStatus;    // ASCHTTPError thrown
  std::optional<C> transportError;            // HTTPTransportError thrown
  std::size_t requests;
  std::int64_t counted;
};

void queue(ClientRig& rig, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (const int* status = std::get_if<int>(&step)) {
      rig.transport->push(*status, "{\"status\":" + std::to_string(*status) + "}");
    } else {
      rig.transport->pushError(std::get<C>(step));
    }
  }
}

TEST(ASCRequestTests, RetryLoop) {
  const std::vector<RetryCase> cases = {
      {"503 then 200", {503, 200}, {2}, 200, {}, {}, 2, 1},
      {"429 three times", {429, 429, 429}, {2, 4}, {}, 429, {}, 3, 0},
      {"500, time-out, 502", {500, C::timedOut, 502}, {2, 4}, {}, 502, {}, 3, 0},
      {"three time-outs", {C::timedOut, C::timedOut, C::timedOut}, {2, 4}, {}, {}, C::timedOut, 3, 0},
      {"503, 503, lost connection", {503, 503, C::networkConnectionLost}, {2, 4}, {}, {}, C::networkConnectionLost, 3, 0},
      {"501 at once", {501}, {}, 501, {}, {}, 1, 1},
      {"404 at once", {404}, {}, 404, {}, {}, 1, 1},
      {"401 at once", {401}, {}, 401, {}, {}, 1, 1},
      {"cancelled at once", {C::cancelled}, {}, {}, {}, C::cancelled, 1, 0},
      {"cancelled after a 503", {503, C::cancelled}, {2}, {}, {}, C::cancelled, 2, 0},
  };
  for (const auto& c : cases) {
    ClientRig rig;
    queue(rig, c.steps);
    try {
      const ASCResponse response = rig.client->requestBuildUploads("t", "1");
      EXPECT_EQ(c.returnedStatus, response.status) << c.name;
      EXPECT_EQ(response.data, "{\"status\":" + std::to_string(response.status) + "}") << c.name;
    } catch (const ASCHTTPError& error) {
      EXPECT_EQ(c.errorStatus, error.status()) << c.name;
      EXPECT_EQ(error.detail(), "") << c.name;
    } catch (const HTTPTransportError& error) {
      EXPECT_EQ(c.transportError, error.code()) << c.name;
    }
    EXPECT_EQ(rig.sleeps, c.sleeps) << c.name;
    EXPECT_EQ(rig.transport->requestCount(), c.requests) << c.name;
    EXPECT_EQ(rig.counted(), c.counted) << c.name;
  }
}

TEST(ASCRequestTests, RetryWithoutCounterCountsNothing) {
  std::vector<double> sleeps;
  int calls = 0;
  const ASCResponse response = ASCClient::sendWithRetry(
      nullptr, [&](double s, std::stop_token) { sleeps.push_back(s); },
      [&] { return ++calls < 3 ? ASCResponse{502, ""} : ASCResponse{200, "ok"}; });
  EXPECT_EQ(response, (ASCResponse{200, "ok"}));
  EXPECT_EQ(sleeps, (std::vector<double>{2, 4}));
}

TEST(ASCRequestTests, StoppedRequestEndsWithoutSending) {
  ClientRig rig;
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(rig.client->requestAppInfos("t", "1", stop.get_token()), HTTPTransportError);
  EXPECT_EQ(rig.transport->requestCount(), 0u);
  EXPECT_TRUE(rig.sleeps.empty());
}

TEST(ASCRequestTests, CreatingPostIsRepeatedOnlyWhenItSurelyNeverArrived) {
  const std::vector<RetryCase> cases = {
      {"time-out is not repeated", {C::timedOut, 201}, {}, {}, {}, C::timedOut, 1, 0},
      {"lost connection is not repeated", {C::networkConnectionLost}, {}, {}, {}, C::networkConnectionLost, 1, 0},
      {"5xx is handed back", {503, 201}, {}, 503, {}, {}, 1, 1},
      {"refused connection is repeated", {C::cannotConnectToHost, 201}, {2}, 201, {}, {}, 2, 1},
      {"429 is repeated", {429, 429, 201}, {2, 4}, 201, {}, {}, 3, 1},
  };
  for (const auto& c : cases) {
    ClientRig rig;
    queue(rig, c.steps);
    try {
      const ASCResponse response = rig.client->requestReviewResponse("t", ASCClient::reviewResponseBody("r1", "Thanks"));
      EXPECT_EQ(c.returnedStatus, response.status) << c.name;
    } catch (const HTTPTransportError& error) {
      EXPECT_EQ(c.transportError, error.code()) << c.name;
    }
    EXPECT_EQ(rig.sleeps, c.sleeps) << c.name;
    EXPECT_EQ(rig.transport->requestCount(), c.requests) << c.name;
    EXPECT_EQ(rig.counted(), c.counted) << c.name;
  }
}

// ---- Endpoint requests ------------------------------------------------------------------------------

TEST(ASCRequestTests, EndpointRequestsSendTheirMethodPathAndQuery) {
  struct Case {
    std::function<ASCResponse(const ASCClient&)> send;
    std::string method;
    std::string target;  // path and query after the base address
  };
  const std::string t = "tok";
  const std::vector<Case> cases = {
      {[&](auto& c) { return c.requestAppInfos(t, "A1"); }, "GET", "/apps/A1/appInfos?fields%5BappInfos%5D=appStoreState,state&limit=10"},
      {[&](auto& c) { return c.requestAgeRatingDeclaration(t, "I1"); }, "GET", "/appInfos/I1/ageRatingDeclaration"},
      {[&](auto& c) { return c.requestAppsByBundleId(t, "com.x.y"); }, "GET", "/apps?filter%5BbundleId%5D=com.x.y&limit=200"},
      {[&](auto& c) { return c.requestAgeRatingUpdate(t, "D1", "{}"); }, "PATCH", "/ageRatingDeclarations/D1"},
      {[&](auto& c) { return c.requestContentRights(t, "A1"); }, "GET", "/apps/A1?fields%5Bapps%5D=contentRightsDeclaration"},
      {[&](auto& c) { return c.requestBuildUploads(t, "A1"); }, "GET", "/apps/A1/buildUploads?limit=50"},
      {[&](auto& c) { return c.requestTestFlightBuilds(t, "A1"); }, "GET",
       "/builds?filter%5Bapp%5D=A1&filter%5BpreReleaseVersion.platform%5D=IOS&limit=10&sort=-uploadedDate"
       "&fields%5Bbuilds%5D=version,uploadedDate,expirationDate,processingState,usesNonExemptEncryption,preReleaseVersion"
       "&include=preReleaseVersion&fields%5BpreReleaseVersions%5D=version"},
      {[&](auto& c) { return c.requestAppStoreVersions(t, "A1"); }, "GET",
       "/apps/A1/appStoreVersions?limit=50&fields%5BappStoreVersions%5D=versionString,appStoreState,releaseType,createdDate,earliestReleaseDate"},
      {[&](auto& c) { return c.requestLocalizationLocales(t, "V1"); }, "GET",
       "/appStoreVersions/V1/appStoreVersionLocalizations?limit=200&fields%5BappStoreVersionLocalizations%5D=locale"},
      {[&](auto& c) { return c.requestLocalizations(t, "V1"); }, "GET",
       "/appStoreVersions/V1/appStoreVersionLocalizations?limit=200&fields%5BappStoreVersionLocalizations%5D=locale"},
      {[&](auto& c) { return c.requestScreenshotDisplayTypes(t, "V1"); }, "GET",
       "/appStoreVersions/V1/appStoreVersionLocalizations?limit=200&include=appScreenshotSets&fields%5BappScreenshotSets%5D=screenshotDisplayType"},
      {[&](auto& c) { return c.requestScreenshotsOfSet(t, "S1"); }, "GET",
       "/appScreenshotSets/S1/appScreenshots?limit=20&fields%5BappScreenshots%5D=fileName,assetDeliveryState"},
      {[&](auto& c) { return c.requestScreenshotSetsOfLocalization(t, "L1"); }, "GET",
       "/appStoreVersionLocalizations/L1/appScreenshotSets?limit=200&fields%5BappScreenshotSets%5D=screenshotDisplayType"},
      {[&](auto& c) { return c.requestScreenshotOrderUpdate(t, "S1", "{}"); }, "PATCH", "/appScreenshotSets/S1/relationships/appScreenshots"},
      {[&](auto& c) { return c.requestAppStoreVersionsShort(t, "A1"); }, "GET",
       "/apps/A1/appStoreVersions?limit=50&fields%5BappStoreVersions%5D=versionString,appStoreState,createdDate"},
      {[&](auto& c) { return c.requestLocalizationUpdate(t, "L1", "{}"); }, "PATCH", "/appStoreVersionLocalizations/L1"},
      {[&](auto& c) { return c.requestReviewResponse(t, "{}"); }, "POST", "/customerReviewResponses"},
      {[&](auto& c) { return c.requestStoreIcon(t, "V1"); }, "GET", "/appStoreVersions/V1?fields%5BappStoreVersions%5D=storeIcon"},
      {[&](auto& c) { return c.requestUnansweredReviews(t, "A1"); }, "GET",
       "/apps/A1/customerReviews?limit=50&sort=-createdDate&exists%5BpublishedResponse%5D=false"},
  };
  for (const auto& c : cases) {
    ClientRig rig;
    rig.transport->push(404, "{}");
    EXPECT_EQ(c.send(*rig.client).status, 404);
    const auto request = rig.transport->requests().at(0);
    EXPECT_EQ(request.method, c.method) << c.target;
    EXPECT_EQ(request.url, std::string(ClientRig::base) + c.target);
    EXPECT_EQ(asctest::headerValue(request, "Authorization"), "Bearer tok");
    EXPECT_EQ(asctest::headerValue(request, "Content-Type").has_value(), c.method != "GET") << c.target;
    EXPECT_EQ(rig.counted(), 1);
  }
}

TEST(ASCRequestTests, NextLinksMustStayOnTheAPIHostOverHTTPS) {
  ClientRig rig;
  std::set<std::string> followed;
  EXPECT_TRUE(rig.client->acceptsNextLink("https://api.test/v1/apps/1/customerReviews?cursor=AB", followed));
  EXPECT_FALSE(rig.client->acceptsNextLink("https://api.test/v1/apps/1/customerReviews?cursor=AB", followed));
  EXPECT_TRUE(rig.client->acceptsNextLink("https://API.TEST/v1/apps/1/customerReviews?cursor=CD", followed));
  for (const std::string link : {"http://api.test/v1/x?cursor=1", "https://evil.example/v1/x", "https://api.test@evil.example/v1/x",
                                 "https://api.test.evil.example/v1/x", "ftp://api.test/x", "not a url", "/v1/relative"}) {
    EXPECT_FALSE(rig.client->acceptsNextLink(link, followed)) << link;
  }

  // A refused link sends nothing, and with it no token.
  EXPECT_EQ(rig.client->requestNextPage("tok", "https://evil.example/v1/x", followed), std::nullopt);
  rig.transport->push(200, "{\"data\":[]}");
  auto page = rig.client->requestNextPage("tok", "https://api.test/v1/next?cursor=EF", followed);
  ASSERT_TRUE(page);
  EXPECT_EQ(rig.transport->requests().at(0).url, "https://api.test/v1/next?cursor=EF");
  EXPECT_EQ(rig.transport->requestCount(), 1u);
  EXPECT_EQ(ASCClient::nextLink(JSONValue::parse(R"({"links":{"self":"a","next":"https://api.test/v1/n"}})")),
            "https://api.test/v1/n");
  EXPECT_EQ(ASCClient::nextLink(JSONValue::parse(R"({"links":{"next":null}})")), std::nullopt);
}

TEST(ASCRequestTests, WriteBodies) {
  EXPECT_EQ(ASCClient::screenshotOrderBody({"B", "A", "C"}),
            R"({"data":[{"id":"B","type":"appScreenshots"},{"id":"A","type":"appScreenshots"},{"id":"C","type":"appScreenshots"}]})");
  EXPECT_EQ(ASCClient::localizationUpdateBody("L1", {{"keywords", "a,b"}}),
            R"({"data":{"attributes":{"keywords":"a,b"},"id":"L1","type":"appStoreVersionLocalizations"}})");
  EXPECT_EQ(ASCClient::reviewResponseBody("R9", "Thanks!"),
            R"({"data":{"attributes":{"responseBody":"Thanks!"},"relationships":{"review":{"data":{"id":"R9","type":"customerReviews"}}},"type":"customerReviewResponses"}})");
  EXPECT_EQ(ASCClient::ageRatingUpdateBody("D1", JSONValue::object({{"contests", "NONE"}})),
            R"({"data":{"attributes":{"contests":"NONE"},"id":"D1","type":"ageRatingDeclarations"}})");
}

}  // namespace
}  // namespace tw
