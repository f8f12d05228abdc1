#include "TWIntegrations/Google/ITunesClient.hpp"

#include <gtest/gtest.h>

#include "GoogleTestSupport.hpp"

namespace tw {
namespace {

using googletest::FakeTransport;

TEST(ITunesClientTests, SearchEncodesTermStrictly) {
  auto transport = std::make_shared<FakeTransport>();
  ITunesClient client(transport);
  transport->push(200, R"({"resultCount":2,"results":[{"trackId":1,"bundleId":"a"},{"trackId":2}]})");
  const auto results = client.search("tide & wave+", "us", 10);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].value, JSONValue::object({{"trackId", 1}, {"bundleId", "a"}}));
  const HTTPRequest request = transport->request(0);
  EXPECT_EQ(request.url, "https://itunes.apple.com/search?term=tide%20%26%20wave%2B&entity=software&country=us&limit=10");
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.timeout, std::chrono::seconds(20));
  EXPECT_TRUE(request.headers.empty());
}

TEST(ITunesClientTests, LookupsAndLenientAnswers) {
  auto transport = std::make_shared<FakeTransport>();
  ITunesClient client(transport, "https://itunes.loopback.test");
  transport->push(200, R"({"resultCount":0,"results":[]})");
  EXPECT_EQ(client.lookup("com.unknown.app", "de"), std::nullopt);
  EXPECT_EQ(transport->request(0).url, "https://itunes.loopback.test/lookup?bundleId=com.unknown.app&country=de");

  transport->push(200, R"({"results":[{"trackId":11},{"trackId":12}]})");
  EXPECT_EQ(client.lookup("com.known.app", "us")->value, JSONValue::object({{"trackId", 11}}));

  EXPECT_TRUE(client.lookupByIds({}, "us").empty());
  EXPECT_EQ(transport->requestCount(), 2u);  // no request for no ids

  transport->push(200, R"({"results":[{"trackId":1}]})");
  EXPECT_EQ(client.lookupByIds({"1", "22"}, "us").size(), 1u);
  EXPECT_EQ(transport->request(2).url, "https://itunes.loopback.test/lookup?id=1,22&country=us");

  // Not JSON, no results list, or a list with a non-object: no results, no error.
  for (const std::string body : {"<html>", R"({"results":{}})", R"({"results":[{"a":1},2]})", "", "[1]"}) {
    transport->push(200, body);
    EXPECT_TRUE(client.search("x", "us", 1).empty()) << body;
  }
}

TEST(ITunesClientTests, ErrorStatusCarriesBodyPrefix) {
  auto transport = std::make_shared<FakeTransport>();
  ITunesClient client(transport);
  const std::string html = "<html>" + std::string(400, 'b') + "</html>";
  transport->push(503, html);
  try {
    client.search("x", "us", 1);
    FAIL();
  } catch (const ITunesError& error) {
    EXPECT_EQ(error.message(), "HTTP 503 from iTunes: " + html.substr(0, 300));
  }
  transport->push(399, "not json");
  EXPECT_TRUE(client.search("x", "us", 1).empty());
  transport->pushError(HTTPTransportError::Code::timedOut);
  EXPECT_THROW(client.search("x", "us", 1), HTTPTransportError);

  ITunesClient broken(transport, "not a base");
  try {
    broken.lookup("a", "us");
    FAIL();
  } catch (const ITunesError& error) {
    EXPECT_EQ(error.message(), "invalid iTunes request URL: /lookup");
  }
}

}  // namespace
}  // namespace tw
