#include "TWIntegrations/Http/FormEncoding.hpp"

#include <gtest/gtest.h>

#include "GoogleTestSupport.hpp"
#include "TWIntegrations/Http/HeaderedResponse.hpp"

namespace tw {
namespace {

TEST(FormEncodingTests, EncodesValuesAndKeepsOrderAndNames) {
  EXPECT_EQ(FormEncoding::encode({{"grant_type", "refresh_token"}, {"scope", "a b/c+d"}}),
            "grant_type=refresh_token&scope=a%20b%2Fc%2Bd");
  EXPECT_EQ(FormEncoding::encode({}), "");
  EXPECT_EQ(FormEncoding::encode({{"a", ""}, {"b", "1"}}), "a=&b=1");
}

TEST(FormEncodingTests, PercentEncodeKeepsOnlyUnreserved) {
  EXPECT_EQ(FormEncoding::percentEncode("=& \xC3\xA9-._~"), "%3D%26%20%C3%A9-._~");
  EXPECT_EQ(FormEncoding::percentEncode("AZaz09"), "AZaz09");
  EXPECT_EQ(FormEncoding::percentEncode(std::string("\x00\x7F\xFF", 3)), "%00%7F%FF");
}

TEST(HeaderedResponseTests, HeadersAreKeyedByLowerCasedName) {
  googletest::FakeTransport transport;
  transport.push(404, R"({"error":"nope"})", {{"Content-Type", "application/json"}, {"X-Trace", "1"}});
  const HeaderedResponse answer = sendWithHeaders(transport, HTTPRequest{});
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.body, R"({"error":"nope"})");
  EXPECT_EQ(answer.headers, (std::map<std::string, std::string>{{"content-type", "application/json"}, {"x-trace", "1"}}));

  // A sender that gives no headers still answers, with an empty map.
  transport.push(200, "ok");
  EXPECT_TRUE(sendWithHeaders(transport, HTTPRequest{}).headers.empty());
}

}  // namespace
}  // namespace tw
