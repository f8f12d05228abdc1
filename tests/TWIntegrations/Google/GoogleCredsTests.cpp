#include "TWIntegrations/Google/GoogleCreds.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "GoogleTestSupport.hpp"
#include "TWIntegrations/Google/RS256Signer.hpp"

namespace tw {
namespace {

using namespace std::chrono;
using googletest::FakeTransport;

struct TestClock {
  std::mutex mutex;
  Instant time = Instant(seconds(1'700'000'000));

  Instant now() {
    std::lock_guard lock(mutex);
    return time;
  }
  void advance(seconds by) {
    std::lock_guard lock(mutex);
    time += by;
  }
};

std::string tokenAnswer(const std::string& token, std::optional<int> expiresIn = 3600,
                        std::optional<std::string> scope = std::nullopt) {
  JSONValue answer = JSONValue::object({{"access_token", token}, {"token_type", "Bearer"}});
  if (expiresIn) answer.set("expires_in", *expiresIn);
  if (scope) answer.set("scope", *scope);
  return answer.encoded();
}

class GoogleCredsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = scratch.root() / "home";
    std::filesystem::create_directories(home);
    keyPath = (scratch.root() / "sa.json").string();
    writeKey();
  }

  void writeKey(const std::string& tokenURI = "https://oauth2.test/token", std::optional<std::string> privateKey = std::nullopt) {
    googletest::writeText(keyPath, JSONValue::object({{"type", "service_account"},
                                                      {"client_email", "reader@proj.iam.gserviceaccount.com"},
                                                      {"private_key_id", "kid-1"},
                                                      {"private_key", privateKey.value_or(googletest::sharedRSAKey().pkcs8PEM)},
                                                      {"token_uri", tokenURI}})
                                       .encoded());
  }

  std::unique_ptr<GoogleCreds> makeCreds(std::map<std::string, std::string> environment = {}, GoogleEndpoints endpoints = {}) {
    return std::make_unique<GoogleCreds>(transport, std::move(environment), home, [this] { return clock.now(); },
                                         std::move(endpoints));
  }

  GoogleCredsError saError(GoogleCreds& creds) {
    try {
      creds.playToken(keyPath);
    } catch (const GoogleCredsError& error) {
      return error;
    }
    ADD_FAILURE() << "no error";
    return GoogleCredsError::userAdc("none");
  }

  googletest::Scratch scratch;
  std::filesystem::path home;
  std::string keyPath;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  TestClock clock;
};

TEST_F(GoogleCredsTest, ServiceAccountExchangeSendsSignedAssertion) {
  auto creds = makeCreds();
  transport->push(200, tokenAnswer("ya29.first", 1800, "https://www.googleapis.com/auth/androidpublisher"));
  const GoogleAccessToken token = creds->playToken(keyPath);
  EXPECT_EQ(token.token, "ya29.first");
  EXPECT_EQ(token.expiry, clock.now() + seconds(1800));
  EXPECT_EQ(token.grantedScope, "https://www.googleapis.com/auth/androidpublisher");

  ASSERT_EQ(transport->requestCount(), 1u);
  const HTTPRequest request = transport->request(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "https://oauth2.test/token");
  EXPECT_EQ(request.timeout, seconds(20));
  EXPECT_EQ(googletest::headerValue(request, "Content-Type"), "application/x-www-form-urlencoded");
  ASSERT_EQ(request.body.rfind("grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=", 0), 0u);

  const std::string assertion = googletest::formFields(request.body).at("assertion");
  const auto firstDot = assertion.find('.');
  const auto lastDot = assertion.rfind('.');
  EXPECT_EQ(googletest::base64URLDecode(assertion.substr(0, firstDot)), R"({"alg":"RS256","kid":"kid-1","typ":"JWT"})");
  EXPECT_EQ(googletest::base64URLDecode(assertion.substr(firstDot + 1, lastDot - firstDot - 1)),
            R"({"aud":"https://oauth2.test/token","exp":1700003600,"iat":1700000000,"iss":"reader@proj.iam.gserviceaccount.com",)"
            R"("scope":"https://www.googleapis.com/auth/androidpublisher https://www.googleapis.com/auth/playdeveloperreporting )"
            R"(https://www.googleapis.com/auth/devstorage.read_only","sub":"reader@proj.iam.gserviceaccount.com"})");
  EXPECT_EQ(assertion.find_first_of("=+/"), std::string::npos);
  EXPECT_TRUE(googletest::verifyRS256(assertion.substr(0, lastDot), googletest::base64URLDecode(assertion.substr(lastDot + 1)),
                                      googletest::sharedRSAKey().publicPEM));
}

TEST_F(GoogleCredsTest, CachedTokenServesWhileMoreThanSixtySecondsLeft) {
  auto creds = makeCreds();
  transport->push(200, tokenAnswer("t1", 3600));
  transport->push(200, tokenAnswer("t2", 3600));
  EXPECT_EQ(creds->playToken(keyPath).token, "t1");
  clock.advance(seconds(3600 - 61));
  EXPECT_EQ(creds->playToken(keyPath).token, "t1");  // 61 s left
  EXPECT_EQ(transport->requestCount(), 1u);
  clock.advance(seconds(1));
  EXPECT_EQ(creds->playToken(keyPath).token, "t2");  // 60 s left
  EXPECT_EQ(transport->requestCount(), 2u);
  // Other scopes are another cache entry; a tilde path is the same file.
  transport->push(200, tokenAnswer("t3"));
  EXPECT_EQ(creds->analyticsToken(keyPath).token, "t3");
  std::filesystem::copy_file(keyPath, home / "sa.json");
  transport->push(200, tokenAnswer("t4"));
  EXPECT_EQ(creds->playToken("~/sa.json").token, "t4");
  EXPECT_EQ(creds->playToken((home / "sa.json").string()).token, "t4");
  EXPECT_EQ(transport->requestCount(), 4u);
}

TEST_F(GoogleCredsTest, ChangedKeyFileEvictsAndMissingFileFails) {
  auto creds = makeCreds();
  transport->push(200, tokenAnswer("t1"));
  transport->push(200, tokenAnswer("t2"));
  EXPECT_EQ(creds->playToken(keyPath).token, "t1");
  writeKey("https://oauth2.test/token2");  // a different size
  EXPECT_EQ(creds->playToken(keyPath).token, "t2");
  EXPECT_EQ(transport->request(1).url, "https://oauth2.test/token2");

  std::filesystem::remove(keyPath);
  EXPECT_EQ(saError(*creds), GoogleCredsError::saConfig("SA JSON not found: " + keyPath));
  EXPECT_EQ(transport->requestCount(), 2u);
}

TEST_F(GoogleCredsTest, TokenAnswersAndRefusals) {
  auto creds = makeCreds();
  // No expires_in: an hour from the moment the answer arrived.
  transport->setResponder([this](const HTTPRequest&) -> FakeTransport::Answer {
    clock.advance(seconds(7));
    return HTTPResponse{200, tokenAnswer("late", std::nullopt), {}};
  });
  const Instant before = clock.now();
  const auto token = creds->playToken(keyPath);
  EXPECT_EQ(token.expiry, before + seconds(7 + 3600));
  EXPECT_EQ(token.grantedScope, std::nullopt);
  transport->setResponder(nullptr);
  creds->invalidate();

  struct Case {
    std::int64_t status;
    std::string body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {201, R"({"access_token":"ya29.secretvalue","expires_in":3600})", "token endpoint HTTP 201: "},
      {400, R"({"error":"invalid_grant","error_description":"Invalid JWT Signature."})",
       R"(token endpoint HTTP 400: {"error":"invalid_grant","error_description":"Invalid JWT Signature."})"},
      {500, std::string(400, 'x'), "token endpoint HTTP 500: " + std::string(300, 'x')},
      {502, "\xff\xfe", "token endpoint HTTP 502: <non-utf8>"},
      {200, R"({"token_type":"Bearer"})", "token response missing access_token"},
      {200, "not json", "token response missing access_token"},
  };
  for (const auto& c : cases) {
    transport->push(c.status, c.body);
    const GoogleCredsError error = saError(*creds);
    EXPECT_EQ(error.kind(), GoogleCredsError::Kind::saConfig);
    EXPECT_EQ(error.message().rfind(c.message, 0), 0u) << error.message();
    // The token of a refused answer never reaches the message.
    EXPECT_EQ(error.message().find("secretvalue"), std::string::npos) << error.message();
  }
}

TEST_F(GoogleCredsTest, KeyFileProblemsAreConfigErrors) {
  auto creds = makeCreds();
  writeKey("https://oauth2.test/token", "-----BEGIN PRIVATE KEY-----\nnot*base64\n-----END PRIVATE KEY-----\n");
  EXPECT_EQ(saError(*creds), GoogleCredsError::saConfig("private_key PEM base64 decode failed"));

  // Valid base64 that is no PKCS#8 structure: the DER reader's reason, never the key.
  writeKey("https://oauth2.test/token", "-----BEGIN PRIVATE KEY-----\nMTIzNA==\n-----END PRIVATE KEY-----\n");
  EXPECT_EQ(saError(*creds).message(), "DER: expected tag 0x30, got 0x31 at offset 0");

  for (const std::string& content : {std::string("[1]"), std::string("not json"),
                                     std::string(R"({"client_email":"a","private_key":7,"token_uri":"https://x"})")}) {
    googletest::writeText(keyPath, content);
    EXPECT_EQ(saError(*creds), GoogleCredsError::saConfig("SA JSON missing client_email/private_key/token_uri: " + keyPath));
  }
  EXPECT_EQ(transport->requestCount(), 0u);

  // An unreadable file (a folder here) carries the read error's description.
  std::filesystem::remove(keyPath);
  std::filesystem::create_directories(keyPath);
  EXPECT_EQ(saError(*creds).kind(), GoogleCredsError::Kind::saConfig);
}

TEST_F(GoogleCredsTest, SignedAssertionGoesOnlyToHTTPS) {
  auto creds = makeCreds();
  for (const std::string uri : {"http://oauth2.test/token", "file:///etc/passwd", "not a url", "http://127.0.0.1:9/token",
                                "ftp://oauth2.test/token"}) {
    writeKey(uri);
    EXPECT_EQ(saError(*creds), GoogleCredsError::saConfig("bad token_uri in SA JSON: " + uri));
  }
  EXPECT_EQ(transport->requestCount(), 0u);

  // Loopback http only under the test setting.
  GoogleEndpoints loopback;
  loopback.allowLoopbackHTTP = true;
  auto testCreds = makeCreds({}, loopback);
  writeKey("http://127.0.0.1:9/token");
  transport->push(200, tokenAnswer("t"));
  EXPECT_EQ(testCreds->playToken(keyPath).token, "t");
  writeKey("http://example.com/token");
  EXPECT_EQ(saError(*testCreds).message(), "bad token_uri in SA JSON: http://example.com/token");
}

TEST_F(GoogleCredsTest, TransportFailureBecomesConfigError) {
  auto creds = makeCreds();
  transport->pushError(HTTPTransportError::Code::timedOut, "Timeout was reached");
  EXPECT_EQ(saError(*creds), GoogleCredsError::saConfig("Timeout was reached"));
  // A failed exchange leaves nothing running: the next call exchanges again.
  transport->push(200, tokenAnswer("t"));
  EXPECT_EQ(creds->playToken(keyPath).token, "t");
}

// Holds every exchange until released.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  bool open = false;

  void wait() {
    std::unique_lock lock(mutex);
    ++arrived;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  void waitForArrivals(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return arrived >= count; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST_F(GoogleCredsTest, ConcurrentCallersShareOneExchange) {
  auto creds = makeCreds();
  Gate gate;
  std::atomic<int> issued{0};
  transport->setResponder([&](const HTTPRequest&) -> FakeTransport::Answer {
    gate.wait();
    return HTTPResponse{200, tokenAnswer("shared-" + std::to_string(++issued)), {}};
  });
  GoogleAccessToken first;
  GoogleAccessToken second;
  std::thread a([&] { first = creds->playToken(keyPath); });
  gate.waitForArrivals(1);
  std::thread b([&] { second = creds->playToken(keyPath); });
  std::this_thread::yield();
  gate.release();
  a.join();
  b.join();
  EXPECT_EQ(transport->requestCount(), 1u);
  EXPECT_EQ(first.token, "shared-1");
  EXPECT_EQ(second, first);
}

TEST_F(GoogleCredsTest, InvalidateDuringExchangeKeepsCallerAnswerButNotCache) {
  auto creds = makeCreds();
  Gate gate;
  std::atomic<int> calls{0};
  std::atomic<int> issued{0};
  transport->setResponder([&](const HTTPRequest&) -> FakeTransport::Answer {
    if (calls++ == 0) gate.wait();
    return HTTPResponse{200, tokenAnswer("gen-" + std::to_string(++issued)), {}};
  });
  GoogleAccessToken early;
  std::thread a([&] { early = creds->playToken(keyPath); });
  gate.waitForArrivals(1);
  creds->invalidate();
  EXPECT_EQ(creds->cacheGeneration(), 1u);
  // A call after the invalidation starts its own exchange, even though the old one still runs.
  EXPECT_EQ(creds->playToken(keyPath).token, "gen-1");
  gate.release();
  a.join();
  EXPECT_EQ(early.token, "gen-2");
  // The new exchange's token is the cached one; the old exchange stored nothing.
  EXPECT_EQ(creds->playToken(keyPath).token, "gen-1");
  EXPECT_EQ(transport->requestCount(), 2u);
}

TEST_F(GoogleCredsTest, ADCFileLocationFollowsEnvironment) {
  EXPECT_EQ(makeCreds()->adcFileURL(), home / ".config/gcloud/application_default_credentials.json");
  EXPECT_EQ(makeCreds({{"GOOGLE_APPLICATION_CREDENTIALS", "~/adc.json"}, {"CLOUDSDK_CONFIG", "/cfg"}})->adcFileURL(),
            home / "adc.json");
  EXPECT_EQ(makeCreds({{"GOOGLE_APPLICATION_CREDENTIALS", ""}, {"CLOUDSDK_CONFIG", "~/gc"}})->adcFileURL(),
            home / "gc/application_default_credentials.json");
  EXPECT_EQ(makeCreds({{"CLOUDSDK_CONFIG", ""}})->adcFileURL(), home / ".config/gcloud/application_default_credentials.json");
}

class UserCredsTest : public GoogleCredsTest {
 protected:
  void SetUp() override {
    GoogleCredsTest::SetUp();
    adcPath = home / ".config/gcloud/application_default_credentials.json";
  }
  void writeADC(const JSONValue& content) { googletest::writeText(adcPath, content.encoded()); }
  static JSONValue authorizedUser() {
    return JSONValue::object({{"type", "authorized_user"},
                              {"client_id", "123.apps.googleusercontent.com"},
                              {"client_secret", "s3cr+t"},
                              {"refresh_token", "1//refresh value"},
                              {"token_uri", "https://elsewhere.test/token"}});
  }
  std::string userError(GoogleCreds& creds) {
    try {
      creds.userToken();
    } catch (const GoogleCredsError& error) {
      EXPECT_EQ(error.kind(), GoogleCredsError::Kind::userAdc);
      return error.message();
    }
    return "<no error>";
  }

  std::filesystem::path adcPath;
};

TEST_F(UserCredsTest, RefreshUsesTheFixedEndpointAndCaches) {
  writeADC(authorizedUser());
  GoogleEndpoints endpoints;
  endpoints.oauthToken = "https://oauth.loopback.test/token";
  auto creds = makeCreds({}, endpoints);
  transport->push(200, tokenAnswer("ya29.user", 3599, "openid https://www.googleapis.com/auth/cloud-platform"));
  const auto token = creds->userToken();
  EXPECT_EQ(token.token, "ya29.user");
  EXPECT_EQ(token.expiry, clock.now() + seconds(3599));
  EXPECT_EQ(creds->userToken(), token);
  ASSERT_EQ(transport->requestCount(), 1u);
  const auto request = transport->request(0);
  EXPECT_EQ(request.url, "https://oauth.loopback.test/token");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body,
            "grant_type=refresh_token&client_id=123.apps.googleusercontent.com&client_secret=s3cr%2Bt&refresh_token=1%2F%2Frefresh%20value");

  // A new sign-in writes the file again: the cached token goes.
  JSONValue changed = authorizedUser();
  changed.set("refresh_token", "1//another longer refresh token");
  writeADC(changed);
  transport->push(200, tokenAnswer("ya29.second"));
  EXPECT_EQ(creds->userToken().token, "ya29.second");
}

TEST_F(UserCredsTest, RefreshFailures) {
  auto creds = makeCreds();
  EXPECT_EQ(userError(*creds), "application_default_credentials.json not found at " + adcPath.string());

  googletest::writeText(adcPath, "{broken");
  EXPECT_EQ(userError(*creds), "could not parse ADC JSON at " + adcPath.string());
  googletest::writeText(adcPath, "[]");
  EXPECT_EQ(userError(*creds), "could not parse ADC JSON at " + adcPath.string());

  writeADC(JSONValue::object({{"type", "service_account"}, {"client_email", "x"}}));
  EXPECT_EQ(userError(*creds), "ADC is not a complete authorized_user credential (type=service_account)");
  JSONValue incomplete = authorizedUser();
  incomplete.mutableObject()->erase("client_secret");
  writeADC(incomplete);
  EXPECT_EQ(userError(*creds), "ADC is not a complete authorized_user credential (type=authorized_user)");
  writeADC(JSONValue::object({{"client_id", "x"}}));
  EXPECT_EQ(userError(*creds), "ADC is not a complete authorized_user credential (type=<missing>)");
  EXPECT_EQ(transport->requestCount(), 0u);

  writeADC(authorizedUser());
  transport->push(400, R"({"error":"invalid_grant"})");
  EXPECT_EQ(userError(*creds), "invalid_grant: ");
  transport->push(400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})");
  EXPECT_EQ(userError(*creds), "invalid_grant: Token has been expired or revoked.");
  transport->push(503, "<html>busy</html>");
  EXPECT_EQ(userError(*creds), "http_503: ");
  transport->push(200, "{}");
  EXPECT_EQ(userError(*creds), "token response missing access_token");

  // Transport failures pass unchanged.
  transport->pushError(HTTPTransportError::Code::cannotConnectToHost);
  EXPECT_THROW(creds->userToken(), HTTPTransportError);
}

TEST(GoogleCredsLoginTests, SignInCommands) {
  const std::string scopes =
      "--scopes=https://www.googleapis.com/auth/cloud-platform,https://www.googleapis.com/auth/analytics.manage.users,"
      "https://www.googleapis.com/auth/analytics.readonly,https://www.googleapis.com/auth/admob.readonly";
  EXPECT_EQ(GoogleCreds::plainLoginCommand(), "gcloud auth application-default login " + scopes);
  EXPECT_EQ(GoogleCreds::clientFileLoginCommand("~/keys/client.json"),
            "gcloud auth application-default login --client-id-file=~/keys/client.json " + scopes);
  EXPECT_EQ(GoogleCreds::clientFileLoginCommand("/My Keys/c.json"),
            "gcloud auth application-default login --client-id-file='/My Keys/c.json' " + scopes);
  EXPECT_EQ(GoogleCreds::clientFileLoginCommand("/it's/c.json"),
            "gcloud auth application-default login --client-id-file='/it'\\''s/c.json' " + scopes);
  EXPECT_EQ(GoogleCreds::clientFileLoginCommand("/Schlüssel/клиент.json"),
            "gcloud auth application-default login --client-id-file=/Schlüssel/клиент.json " + scopes);
  EXPECT_EQ(GoogleCreds::clientFileLoginCommand("/a;rm -rf ~/x"),
            "gcloud auth application-default login --client-id-file='/a;rm -rf ~/x' " + scopes);

  googletest::Scratch scratch;
  googletest::writeText(scratch.root() / "client.json", "{}");
  EXPECT_EQ(GoogleCreds::adcLoginCommand("~/client.json", scratch.root()),
            GoogleCreds::clientFileLoginCommand("~/client.json"));
  EXPECT_EQ(GoogleCreds::adcLoginCommand("~/missing.json", scratch.root()), GoogleCreds::plainLoginCommand());
  EXPECT_EQ(GoogleCreds::adcLoginCommand("", scratch.root()), GoogleCreds::plainLoginCommand());
  EXPECT_EQ(GoogleCreds::adcLoginCommand(std::nullopt, scratch.root()), GoogleCreds::plainLoginCommand());
}

}  // namespace
}  // namespace tw
