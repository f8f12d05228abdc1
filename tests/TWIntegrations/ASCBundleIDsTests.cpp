#include <gtest/gtest.h>

#include "ASCWriteTestSupport.hpp"
#include "TWIntegrations/AppStoreConnect/ASCBundleIDs.hpp"

namespace tw {
namespace {

using namespace asctest;
using C = HTTPTransportError::Code;

const char* const lookupURL =
    "https://api.test/v1/bundleIds?filter%5Bidentifier%5D=com.example.app&limit=200&fields%5BbundleIds%5D=identifier,name,platform";

struct BundleRig {
  Scratch scratch;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::vector<double> sleeps;
  std::string keyPath =
      P8Keystore::writeKey("ABCDE12345", "issuer-0001", writeTestKey().privatePEM, scratch.root() / "keys").path;
  ASCBundleIDs ids{transport, [this](double seconds, std::stop_token) { sleeps.push_back(seconds); }, "https://api.test/v1",
                   [] { return Instant(std::chrono::seconds(1'760'000'000)); }};

  RegisterBundleIdResult run(const std::optional<std::string>& name = std::nullopt) {
    return ids.registerBundleId(keyPath, "com.example.app", name);
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    for (const auto& request : transport->requests()) lines.push_back(request.method + " " + request.url);
    return lines;
  }
  BundleIDRegisterError failure(const std::optional<std::string>& name = std::nullopt) {
    try {
      run(name);
    } catch (const BundleIDRegisterError& error) {
      return error;
    }
    ADD_FAILURE() << "no BundleIDRegisterError";
    return BundleIDRegisterError(-1, "", "");
  }
};

std::string record(const std::string& id, const std::string& identifier) {
  return R"({"type":"bundleIds","id":")" + id + R"(","attributes":{"identifier":")" + identifier +
         R"(","name":"Example","platform":"IOS"}})";
}

TEST(ASCBundleIDsTests, PickResourceIdNeedsAnExactMatch) {
  struct Case {
    const char* name;
    std::string data;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"exact match, not the first", "[" + record("B1", "com.example.app.pro") + "," + record("B2", "com.example.app") + "]", "B2"},
      {"empty", "[]", std::nullopt},
      {"records without attributes are never taken", R"([{"id":"B1"},{"id":"B2"}])", std::nullopt},
      {"a record without the attribute is never chosen", R"([{"id":"B1","attributes":{}},)" + record("B2", "com.example.app") + "]", "B2"},
      {"every carried identifier differs", "[" + record("B1", "com.other") + R"(,{"id":"B2"}])", std::nullopt},
      {"case counts", "[" + record("B1", "COM.EXAMPLE.APP") + "]", std::nullopt},
      {"a match without a text id", R"([{"id":7,"attributes":{"identifier":"com.example.app"}}])", std::nullopt},
  };
  for (const auto& c : cases) {
    const JSONValue data = JSONValue::parse(c.data);
    EXPECT_EQ(pickResourceId(*data.arrayValue(), "identifier", "com.example.app"), c.expected) << c.name;
  }
}

TEST(ASCBundleIDsTests, AnExistingBundleIdIsFoundWithoutPosting) {
  BundleRig r;
  r.transport->push(200, R"({"data":[)" + record("B0", "com.example.app.watch") + "," + record("B1", "com.example.app") +
                              R"(],"links":{"self":"x"},"meta":{"paging":{"total":2,"limit":200}}})");
  EXPECT_EQ(r.run(), (RegisterBundleIdResult{"com.example.app", "B1", true}));
  EXPECT_EQ(r.sent(), std::vector<std::string>{std::string("GET ") + lookupURL});
  const HTTPRequest lookup = r.transport->requests().at(0);
  EXPECT_TRUE(verifyES256(headerValue(lookup, "Authorization")->substr(7), writeTestKey().publicPEM));
  EXPECT_EQ(lookup.timeout, std::chrono::seconds(20));
}

TEST(ASCBundleIDsTests, AMissingBundleIdIsRegistered) {
  BundleRig r;
  r.transport->push(200, R"({"data":[]})");
  r.transport->push(201, R"({"data":{"type":"bundleIds","id":"NEW1","attributes":{"identifier":"com.example.app"}}})");
  EXPECT_EQ(r.run(), (RegisterBundleIdResult{"com.example.app", "NEW1", false}));
  const HTTPRequest post = r.transport->requests().at(1);
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.url, "https://api.test/v1/bundleIds");
  EXPECT_EQ(headerValue(post, "Content-Type"), "application/json");
  EXPECT_EQ(JSONValue::parse(post.body),
            JSONValue::parse(R"({"data":{"type":"bundleIds","attributes":{"identifier":"com.example.app","name":"com.example.app","platform":"IOS"}}})"))
      << "a missing name registers the bundle id as its own name";
  EXPECT_EQ(headerValue(post, "Authorization"), headerValue(r.transport->requests().at(0), "Authorization"));
}

TEST(ASCBundleIDsTests, AFailedLookupIsLoggedAndTheRegistrationGoesOn) {
  LogLines log;
  BundleRig r;
  for (int i = 0; i < 3; ++i) r.transport->push(503, "busy");
  r.transport->push(201, R"({"data":{"id":"NEW2"}})");
  EXPECT_EQ(r.run("Example"), (RegisterBundleIdResult{"com.example.app", "NEW2", false}));
  EXPECT_EQ(r.sleeps, (std::vector<double>{2, 4}));
  EXPECT_EQ(r.transport->requestCount(), 4u);
  EXPECT_NE(log.text().find("bundleIds lookup for com.example.app failed after retries: ASC HTTP 503: asc_transient_error"),
            std::string::npos)
      << log.text();
}

TEST(ASCBundleIDsTests, DuplicatesAreResolvedByASecondLookup) {
  const std::string conflict =
      R"({"errors":[{"status":"409","code":"ENTITY_ERROR","title":"An entity already exists","detail":"identifier taken; token Bearer eyJhbGciOi.secret.part"}]})";
  {
    LogLines log;
    BundleRig r;
    r.transport->push(200, R"({"data":[]})");
    r.transport->push(409, conflict);
    r.transport->push(200, "{\"data\":[" + record("B7", "com.example.app") + "]}");
    EXPECT_EQ(r.run(), (RegisterBundleIdResult{"com.example.app", "B7", true}));
    const std::string logged = log.text();
    EXPECT_NE(logged.find("bundleIds POST 409 for com.example.app:"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("eyJhbGciOi"), std::string::npos) << "the logged answer is redacted: " << logged;
  }
  {
    BundleRig r;
    r.transport->push(200, R"({"data":[]})");
    r.transport->push(409, conflict);
    r.transport->push(200, R"({"data":[]})");
    const auto error = r.failure();
    EXPECT_EQ(error.status(), 502);
    EXPECT_EQ(error.reason(), "asc_duplicate_but_lookup_failed");
    EXPECT_EQ(JSONValue::parse(error.ascResponse()), JSONValue::parse(conflict));
    EXPECT_EQ(std::string(error.what()),
              "ASC HTTP 502: asc_duplicate_but_lookup_failed — An entity already exists: identifier taken; token Bearer "
              "eyJhbGciOi.secret.part");
  }
}

TEST(ASCBundleIDsTests, RegistrationAnswers) {
  struct Case {
    const char* name;
    std::vector<FakeTransport::Answer> posts;
    std::int64_t status;
    std::string reason;
    std::string ascResponse;
    std::vector<double> sleeps;
  };
  auto answer = [](std::int64_t status, std::string body) { return FakeTransport::Answer(HTTPResponse{status, std::move(body), {}}); };
  const std::vector<Case> cases = {
      {"200 is no creation", {answer(200, R"({"data":{"id":"X"}})")}, 502, "asc_register_failed", R"({"data":{"id":"X"}})", {}},
      {"403", {answer(403, R"({"errors":[{"status":"403"}]})")}, 403, "asc_register_failed", R"({"errors":[{"status":"403"}]})", {}},
      {"201 with an empty id", {answer(201, R"({"data":{"id":""}})")}, 502,
       "App Store Connect returned 201 but no bundle-id resource id", R"({"data":{"id":""}})", {}},
      {"201 that is not JSON", {answer(201, "created")}, 502, "App Store Connect returned 201 but no bundle-id resource id",
       R"({"raw":"created"})", {}},
      {"501 is not retried", {answer(501, "nope")}, 501, "asc_register_failed", R"({"raw":"nope"})", {}},
      {"three 429", {answer(429, "slow down"), answer(429, "slow down"), answer(429, "slow down")}, 429, "asc_transient_error",
       "slow down", {2, 4}},
      // The POST may have created the record: a 5xx is reported, not posted again.
      {"503 is not posted again", {answer(503, "busy"), answer(201, R"({"data":{"id":"X"}})")}, 503, "asc_register_failed",
       R"({"raw":"busy"})", {}},
  };
  for (const auto& c : cases) {
    BundleRig r;
    r.transport->push(200, R"({"data":[]})");
    for (const auto& post : c.posts) r.transport->push(post);
    const auto error = r.failure();
    EXPECT_EQ(error.status(), c.status) << c.name;
    EXPECT_EQ(error.reason(), c.reason) << c.name;
    EXPECT_EQ(error.ascResponse(), c.ascResponse) << c.name;
    EXPECT_EQ(r.sleeps, c.sleeps) << c.name;
    EXPECT_EQ(r.transport->requestCount(), 1 + std::min<std::size_t>(c.posts.size(), c.sleeps.size() + 1)) << c.name;
  }
  {
    BundleRig r;
    r.transport->push(200, R"({"data":[]})");
    r.transport->push(429, "slow down");
    r.transport->push(201, R"({"data":{"id":"LATE"}})");
    EXPECT_EQ(r.run().bundleIdResourceId, "LATE");
    EXPECT_EQ(r.sleeps, std::vector<double>{2});
  }
}

TEST(ASCBundleIDsTests, APostThatMayHaveArrivedIsNotSentAgain) {
  {
    BundleRig r;
    r.transport->push(200, R"({"data":[]})");
    r.transport->pushError(C::timedOut);
    EXPECT_THROW(r.run(), HTTPTransportError);
    EXPECT_EQ(r.transport->requestCount(), 2u);
  }
  {
    BundleRig r;
    r.transport->push(200, R"({"data":[]})");
    r.transport->pushError(C::cannotConnectToHost);
    r.transport->push(201, R"({"data":{"id":"AFTER"}})");
    EXPECT_EQ(r.run().bundleIdResourceId, "AFTER");
    EXPECT_EQ(r.sleeps, std::vector<double>{2});
  }
}

TEST(ASCBundleIDsTests, RetryRunnerRules) {
  BundleRig r;
  int calls = 0;
  EXPECT_THROW(r.ids.withRetries([&]() -> ASCResponse {
    ++calls;
    throw HTTPTransportError(C::cancelled, "cancelled");
  }),
               HTTPTransportError);
  EXPECT_EQ(calls, 1);
  calls = 0;
  const ASCResponse response = r.ids.withRetries([&]() -> ASCResponse {
    if (++calls < 3) throw HTTPTransportError(C::networkConnectionLost, "lost");
    return {404, "{}"};
  });
  EXPECT_EQ(response, (ASCResponse{404, "{}"}));
  EXPECT_EQ(r.sleeps, (std::vector<double>{2, 4}));
  EXPECT_EQ(BundleIDRegisterError(0, "bad URL x", "").what(), std::string("ASC HTTP 0: bad URL x"));
}

}  // namespace
}  // namespace tw
