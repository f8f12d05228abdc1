#include <gtest/gtest.h>

#include "ASCWriteTestSupport.hpp"
#include "TWIntegrations/AppStoreConnect/ASCRegister.hpp"

namespace tw {
namespace {

using namespace asctest;
using C = HTTPTransportError::Code;

const char* const bundleLookup =
    "GET /bundleIds?filter%5Bidentifier%5D=com.example.app&limit=200&fields%5BbundleIds%5D=identifier,name,platform";
const char* const appLookup = "GET /apps?filter%5BbundleId%5D=com.example.app&limit=200";
const std::string noBundles = R"({"data":[],"links":{"self":"x"}})";
const std::string bundleB1 =
    R"({"data":[{"type":"bundleIds","id":"B1","attributes":{"identifier":"com.example.app","name":"Example","platform":"IOS"}}]})";

struct RegisterRig {
  Scratch scratch;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::shared_ptr<APICounter> counter = std::make_shared<APICounter>();
  std::vector<double> sleeps;
  std::string keyPath =
      P8Keystore::writeKey("ABCDE12345", "issuer-0001", writeTestKey().privatePEM, scratch.root() / "keys").path;
  ASCRegister registrar;

  explicit RegisterRig(bool withCounter = true)
      : registrar(transport, withCounter ? counter : nullptr,
                  [this](double seconds, std::stop_token) { sleeps.push_back(seconds); }, "https://api.test/v1") {}

  void push(std::int64_t status, std::string body = {}) { transport->push(status, std::move(body)); }
  RegisterAscAppResult run(const std::string& name = "Example") {
    return registrar.registerApp(keyPath, "com.example.app", name);
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    for (const auto& request : transport->requests()) lines.push_back(request.method + " " + request.url.substr(19));
    return lines;
  }
  std::int64_t counted() { return counter->snapshot().ascThisHour; }
};

TEST(ASCRegisterTests, ExistingBundleIdAndApp) {
  RegisterRig r;
  r.push(200, bundleB1);
  r.push(200, appsAnswer("A1", "com.example.app"));
  EXPECT_EQ(r.run(), (RegisterAscAppResult{"com.example.app", "B1", true, "A1"}));
  EXPECT_EQ(r.sent(), (std::vector<std::string>{bundleLookup, appLookup}));
  EXPECT_EQ(r.counted(), 2);
  const HTTPRequest first = r.transport->requests().at(0);
  EXPECT_TRUE(verifyES256(headerValue(first, "Authorization")->substr(7), writeTestKey().publicPEM));
  EXPECT_EQ(headerValue(first, "Content-Type"), std::nullopt);
  EXPECT_EQ(first.timeout, std::chrono::seconds(20));
}

TEST(ASCRegisterTests, NewBundleIdIsPostedUnderTheTrimmedName) {
  struct Case {
    std::string name;
    std::string registeredAs;
  };
  const std::vector<Case> cases = {
      {"  My App \n", "My App"},
      {"   ", "com.example.app"},
      {"\xC2\xA0\tWeather\xE2\x80\x83", "Weather"},
      {"", "com.example.app"},
  };
  for (const auto& c : cases) {
    RegisterRig r;
    r.push(200, noBundles);
    r.push(201, R"({"data":{"type":"bundleIds","id":"NEW","attributes":{"identifier":"com.example.app"}}})");
    r.push(404, R"({"errors":[{"status":"404"}]})");
    EXPECT_EQ(r.run(c.name), (RegisterAscAppResult{"com.example.app", "NEW", false, std::nullopt}));
    EXPECT_EQ(r.sent(), (std::vector<std::string>{bundleLookup, "POST /bundleIds", appLookup}));
    const HTTPRequest post = r.transport->requests().at(1);
    EXPECT_EQ(headerValue(post, "Content-Type"), "application/json");
    EXPECT_EQ(JSONValue::parse(post.body),
              JSONValue::object({{"data", JSONValue::object({{"type", "bundleIds"},
                                                             {"attributes", JSONValue::object({{"identifier", "com.example.app"},
                                                                                               {"name", c.registeredAs},
                                                                                               {"platform", "IOS"}})}})}}));
    EXPECT_EQ(r.counted(), 3);
  }
}

TEST(ASCRegisterTests, DuplicateIsFoundByASecondLookup) {
  const std::string conflict = R"({"errors":[{"status":"409","code":"ENTITY_ERROR","title":"Conflict","detail":"already there"}]})";
  {
    RegisterRig r;
    r.push(200, noBundles);
    r.push(409, conflict);
    r.push(200, bundleB1);
    r.push(200, appsAnswer("A1", "com.example.app"));
    EXPECT_EQ(r.run(), (RegisterAscAppResult{"com.example.app", "B1", true, "A1"}));
    EXPECT_EQ(r.counted(), 4);
  }
  {
    RegisterRig r;
    r.push(200, noBundles);
    r.push(409, conflict);
    for (int i = 0; i < 3; ++i) r.push(500, "oops");
    try {
      r.run();
      ADD_FAILURE();
    } catch (const AscRegisterError& error) {
      EXPECT_EQ(error, AscRegisterError(409, "Conflict: already there"));
      EXPECT_EQ(std::string(error.what()), "ASC HTTP 409: Conflict: already there");
    }
  }
}

TEST(ASCRegisterTests, Failures) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> answers;
    AscRegisterError expected;
  };
  const std::vector<Case> cases = {
      {"POST 201 with an empty id", {{200, noBundles}, {201, R"({"data":{"id":""}})"}},
       AscRegisterError(201, "no bundle-id resource id in response")},
      {"POST 201 with an empty body", {{200, noBundles}, {201, ""}}, AscRegisterError(201, "no bundle-id resource id in response")},
      {"POST 200 without data", {{200, noBundles}, {200, R"({"links":{}})"}}, AscRegisterError(200, "no bundle-id resource id in response")},
      {"lookup answered 404", {{404, R"({"errors":[{"status":"404","title":"Not Found","detail":"no such path"}]})"}},
       AscRegisterError(404, "Not Found: no such path")},
      {"POST refused", {{200, noBundles}, {403, "forbidden"}}, AscRegisterError(403, "forbidden")},
      // The POST may have registered it already: a 5xx is reported, not posted again.
      {"POST answered 503", {{200, noBundles}, {503, "busy"}}, AscRegisterError(503, "busy")},
      {"app lookup answered 401", {{200, bundleB1}, {401, R"({"errors":[{"title":"Unauthorized"}]})"}},
       AscRegisterError(401, "Unauthorized")},
  };
  for (const auto& c : cases) {
    RegisterRig r;
    for (const auto& [status, body] : c.answers) r.push(status, body);
    r.push(201, R"({"data":{"id":"NEVER"}})");
    try {
      r.run();
      ADD_FAILURE() << c.name;
    } catch (const AscRegisterError& error) {
      EXPECT_EQ(error, c.expected) << c.name;
    }
    EXPECT_EQ(r.transport->requestCount(), c.answers.size()) << c.name;
    EXPECT_TRUE(r.sleeps.empty()) << c.name;
  }
}

TEST(ASCRegisterTests, AppLookupNeedsTheExactBundleId) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"({"data":[]})", std::nullopt},
      {R"({"data":[{"type":"apps","id":"A7"}]})", std::nullopt},  // no bundle id on the record: not taken
      {R"({"data":[{"type":"apps","id":"A8","attributes":{"bundleId":"com.example.app.lite"}},
                   {"type":"apps","id":"A9","attributes":{"bundleId":"com.example.app"}}]})", "A9"},
  };
  for (const auto& [body, expected] : cases) {
    RegisterRig r;
    r.push(200, bundleB1);
    r.push(200, body);
    EXPECT_EQ(r.run().ascAppId, expected) << body;
  }
}

TEST(ASCRegisterTests, RetriesAndCounting) {
  {
    RegisterRig r;
    for (int i = 0; i < 3; ++i) r.push(429, "");
    try {
      r.run();
      ADD_FAILURE();
    } catch (const ASCHTTPError& error) {
      EXPECT_EQ(error, ASCHTTPError(429, ""));
    }
    EXPECT_EQ(r.transport->requestCount(), 3u);
    EXPECT_EQ(r.sleeps, (std::vector<double>{2, 4}));
    EXPECT_EQ(r.counted(), 0);
  }
  {
    RegisterRig r;
    r.push(200, noBundles);
    r.push(429, "");
    r.transport->pushError(C::cannotConnectToHost);
    r.push(201, R"({"data":{"id":"NEW"}})");
    r.push(200, appsAnswer("A1", "com.example.app"));
    EXPECT_EQ(r.run().bundleIdRecordId, "NEW");
    EXPECT_EQ(r.sleeps, (std::vector<double>{2, 4}));
    EXPECT_EQ(r.counted(), 3) << "retried attempts are not counted";
  }
  {
    RegisterRig r(false);
    r.push(200, bundleB1);
    r.push(200, appsAnswer("A1", "com.example.app"));
    EXPECT_EQ(r.run().ascAppId, "A1");
    EXPECT_EQ(r.counted(), 0);
  }
  {
    RegisterRig r;
    r.push(200, noBundles);
    r.transport->pushError(C::timedOut);
    EXPECT_THROW(r.run(), HTTPTransportError);
    EXPECT_EQ(r.transport->requestCount(), 2u) << "a POST that timed out is not sent again";
  }
}

}  // namespace
}  // namespace tw
