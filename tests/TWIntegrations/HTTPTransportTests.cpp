#include "TWIntegrations/Http/HTTPTransport.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <thread>

#include "ASCTestSupport.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw {
namespace {

using C = HTTPTransportError::Code;

// A server on 127.0.0.1 and an ephemeral port, serving on its own thread until destroyed.
template <class Server>
class Loopback {
 public:
  template <class... Args>
  explicit Loopback(Args&&... args) : server_(std::forward<Args>(args)...) {}
  ~Loopback() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  Server& server() { return server_; }
  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("bind failed");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a server that runs; bound, it already accepts connections.
    while (!server_.is_running()) std::this_thread::yield();
  }
  int port() const { return port_; }
  std::string url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  Server server_;
  std::thread thread_;
  int port_ = 0;
};

struct HTTPSFixture : ::testing::Test {
  // Declared so that the server stops before what its handlers touch goes away.
  asctest::TestCertificate certificate;
  std::mutex mutex;
  std::vector<httplib::Request> received;
  Loopback<httplib::SSLServer> https{certificate.certificate, certificate.key};
  CurlHTTPTransport transport{CurlHTTPTransport::Options{false, certificate.certificatePEM, "Tidewell-test"}};

  void record(const httplib::Request& request) {
    std::lock_guard lock(mutex);
    received.push_back(request);
  }
  std::size_t receivedCount() {
    std::lock_guard lock(mutex);
    return received.size();
  }
};

TEST_F(HTTPSFixture, ExchangesOverVerifiedTLS) {
  https.server().Get("/v1/echo", [this](const httplib::Request& request, httplib::Response& response) {
    record(request);
    response.status = 418;
    response.set_header("X-Reply", "yes");
    response.set_content("{\"errors\":[]}", "application/json");
  });
  https.server().Patch("/v1/thing", [this](const httplib::Request& request, httplib::Response& response) {
    record(request);
    response.set_content(request.body, "application/json");
  });
  https.start();

  HTTPRequest get;
  get.url = https.url("https", "/v1/echo?limit=200&include=x");
  get.headers = {{"Authorization", "Bearer abc"}};
  const HTTPResponse answer = transport.send(get);
  EXPECT_EQ(answer.status, 418);
  EXPECT_EQ(answer.body, "{\"errors\":[]}");
  EXPECT_EQ(answer.header("x-reply"), "yes");

  HTTPRequest patch;
  patch.url = https.url("https", "/v1/thing");
  patch.method = "PATCH";
  patch.headers = {{"Content-Type", "application/json"}};
  patch.body = "{\"data\":1}";
  EXPECT_EQ(transport.send(patch).body, "{\"data\":1}");

  std::lock_guard lock(mutex);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].get_header_value("Authorization"), "Bearer abc");
  EXPECT_EQ(received[0].get_param_value("limit"), "200");
  EXPECT_EQ(received[1].method, "PATCH");
  EXPECT_EQ(received[1].get_header_value("Content-Type"), "application/json");
}

TEST_F(HTTPSFixture, RefusesWhatItMustNotSend) {
  https.server().Get("/x", [this](const httplib::Request& request, httplib::Response&) { record(request); });
  https.start();
  auto failure = [this](const HTTPRequest& request) -> std::optional<HTTPTransportError> {
    try {
      transport.send(request);
    } catch (const HTTPTransportError& error) {
      return error;
    }
    return std::nullopt;
  };
  HTTPRequest split;
  split.url = https.url("https", "/x");
  split.headers = {{"Authorization", "Bearer a\r\nX-Evil: 1"}};
  EXPECT_EQ(failure(split)->code(), C::badURL);
  split.headers = {{"Authorization", std::string("Bearer a\0b", 10)}};
  EXPECT_EQ(failure(split)->code(), C::badURL);
  split.headers = {{"Bad Name", "x"}};
  EXPECT_EQ(failure(split)->code(), C::badURL);

  HTTPRequest plain;
  plain.url = https.url("http", "/x");
  EXPECT_EQ(failure(plain)->code(), C::unsupportedURL);
  plain.url = "file:///etc/passwd";
  EXPECT_TRUE(failure(plain)->requestSurelyNotSent());
  plain.url = "not a url";
  EXPECT_EQ(failure(plain)->code(), C::badURL);
  EXPECT_EQ(receivedCount(), 0u);

  // Without the test's authority the certificate is not trusted.
  CurlHTTPTransport strict;
  HTTPRequest untrusted;
  untrusted.url = https.url("https", "/x");
  try {
    strict.send(untrusted);
    ADD_FAILURE();
  } catch (const HTTPTransportError& error) {
    EXPECT_EQ(error.code(), C::secureConnectionFailed) << error.what();
    EXPECT_TRUE(error.requestSurelyNotSent());
  }
  EXPECT_EQ(receivedCount(), 0u);
}

TEST(HTTPTransportTests, PlainHTTPOnlyToLoopbackWhenAllowed) {
  Loopback<httplib::Server> http;
  http.server().Get("/ok", [](const httplib::Request&, httplib::Response& response) { response.set_content("fine", "text/plain"); });
  http.start();
  CurlHTTPTransport testing(CurlHTTPTransport::Options{true, std::nullopt, "t"});
  HTTPRequest request;
  request.url = http.url("http", "/ok");
  EXPECT_EQ(testing.send(request).body, "fine");
  request.url = "http://example.invalid/ok";
  try {
    testing.send(request);
    ADD_FAILURE();
  } catch (const HTTPTransportError& error) {
    EXPECT_EQ(error.code(), C::unsupportedURL);
  }
}

TEST(HTTPTransportTests, RefusedConnectionSurelyWasNotSent) {
  int port = 0;
  {
    Loopback<httplib::Server> closed;
    closed.start();
    port = closed.port();
  }
  CurlHTTPTransport transport;
  HTTPRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(port) + "/x";
  try {
    transport.send(request);
    ADD_FAILURE();
  } catch (const HTTPTransportError& error) {
    EXPECT_EQ(error.code(), C::cannotConnectToHost) << error.what();
    EXPECT_TRUE(error.requestSurelyNotSent());
  }
}

TEST_F(HTTPSFixture, StopTokenCancelsAndSilenceTimesOut) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  auto arrivals = std::make_shared<std::atomic<int>>(0);
  https.server().Get("/slow", [gate, arrivals](const httplib::Request&, httplib::Response& response) {
    ++*arrivals;
    gate.wait();
    response.set_content("late", "text/plain");
  });
  https.start();

  std::stop_source stop;
  auto pending = std::async(std::launch::async, [&] {
    HTTPRequest request;
    request.url = https.url("https", "/slow");
    try {
      transport.send(request, stop.get_token());
    } catch (const HTTPTransportError& error) {
      return error.code();
    }
    return C::other;
  });
  while (arrivals->load() == 0) std::this_thread::yield();
  stop.request_stop();
  EXPECT_EQ(pending.get(), C::cancelled);

  HTTPRequest quick;
  quick.url = https.url("https", "/slow");
  quick.timeout = std::chrono::milliseconds(1000);
  try {
    transport.send(quick);
    ADD_FAILURE();
  } catch (const HTTPTransportError& error) {
    EXPECT_EQ(error.code(), C::timedOut) << error.what();
    EXPECT_FALSE(error.requestSurelyNotSent());
  }
  release.set_value();
}

// ---- App Store Connect end to end -----------------------------------------------------------------

TEST_F(HTTPSFixture, StoreStateSyncsFromALoopbackAppStoreConnect) {
  asctest::Scratch scratch;
  const asctest::KeyPair key = asctest::generateP256();
  const std::string keyPath =
      P8Keystore::writeKey("ABCDE12345", "issuer-0001", key.privatePEM, scratch.root() / "keys" / "AppStoreConnect").path;
  std::atomic<int> badTokens{0};
  auto authorised = [&](const httplib::Request& request) {
    const std::string header = request.get_header_value("Authorization");
    const bool ok = header.rfind("Bearer ", 0) == 0 && asctest::verifyES256(header.substr(7), key.publicPEM);
    if (!ok) ++badTokens;
    return ok;
  };
  auto json = [](httplib::Response& response, const std::string& body) { response.set_content(body, "application/json"); };
  auto& server = https.server();
  server.Get("/v1/apps", [&](const httplib::Request& request, httplib::Response& response) {
    record(request);
    if (!authorised(request)) {
      response.status = 401;
      return json(response, R"({"errors":[{"status":"401","code":"NOT_AUTHORIZED","title":"Unauthorized","detail":"bad token"}]})");
    }
    json(response, R"({"data":[{"type":"apps","id":"A1","attributes":{"bundleId":")" + request.get_param_value("filter[bundleId]") +
                       R"("}}],"links":{"self":"x"}})");
  });
  server.Get("/v1/builds", [&](const httplib::Request& request, httplib::Response& response) {
    record(request);
    json(response, R"({"data":[{"type":"builds","id":"b1","attributes":{"version":"3","uploadedDate":"2026-02-01T10:00:00-08:00"},
      "relationships":{"preReleaseVersion":{"data":{"type":"preReleaseVersions","id":"p1"}}}}],
      "included":[{"type":"preReleaseVersions","id":"p1","attributes":{"version":"1.4.0"}}]})");
  });
  server.Get("/v1/apps/A1/appStoreVersions", [&](const httplib::Request& request, httplib::Response& response) {
    record(request);
    json(response, R"({"data":[{"type":"appStoreVersions","id":"V1","attributes":{"versionString":"1.4.0","appStoreState":"READY_FOR_SALE","createdDate":"2026-01-01T00:00:00Z"}}]})");
  });
  server.Get("/v1/appStoreVersions/V1/appStoreVersionLocalizations", [&](const httplib::Request& request, httplib::Response& response) {
    record(request);
    json(response, R"({"data":[{"type":"appStoreVersionLocalizations","id":"L1","attributes":{"locale":"en-US"}}],
      "included":[{"type":"appScreenshotSets","id":"S1","attributes":{"screenshotDisplayType":"APP_IPAD_PRO_3GEN_13"}}]})");
  });
  server.Get("/v1/apps/A1/buildUploads", [&](const httplib::Request& request, httplib::Response& response) {
    record(request);
    json(response, R"({"data":[]})");
  });
  server.Get("/v1/apps/A1/customerReviews", [&](const httplib::Request& request, httplib::Response& response) {
    record(request);
    json(response, R"({"data":[{"type":"customerReviews","id":"R2"}],"links":{"next":"https://127.0.0.1:)" +
                       std::to_string(https.port()) + R"(/v1/apps/A1/customerReviews?cursor=3"}})");
  });
  https.start();

  auto transport = std::make_shared<CurlHTTPTransport>(CurlHTTPTransport::Options{false, certificate.certificatePEM, "t"});
  const auto counter = std::make_shared<APICounter>();
  ASCClient client(transport, counter, scratch.root() / "caches" / "asc-cache", [&] { return std::optional<std::string>(keyPath); },
                   ASCClient::systemMonotonic, ASCClient::systemWall, ASCClient::systemSleeper,
                   "https://127.0.0.1:" + std::to_string(https.port()) + "/v1");

  const IosStoreState state = client.sync("com.example.app", false);
  EXPECT_EQ(state.error, std::nullopt);
  EXPECT_EQ(state.appId, "A1");
  ASSERT_EQ(state.testflightBuilds.size(), 1u);
  EXPECT_EQ(state.testflightBuilds[0].marketingVersion, "1.4.0");
  EXPECT_EQ(state.metadataLocales, (std::vector<std::string>{"en-US"}));
  EXPECT_EQ(state.screenshotDeviceClasses, (std::vector<std::string>{"ipad-13"}));
  EXPECT_EQ(state.buildUploads, std::vector<ASCBuildUpload>{});
  EXPECT_EQ(badTokens.load(), 0);
  EXPECT_EQ(counter->snapshot().ascThisHour, 6);
  const auto sidecar = IosStoreState::decodeSidecar(asctest::readText(scratch.root() / "caches" / "asc-cache" / "com.example.app.json"));
  EXPECT_EQ(sidecar.appId, "A1");
  EXPECT_EQ(sidecar.testflightBuilds, state.testflightBuilds);

  // Paging follows an https link on the API host once.
  const ASCResponse first = client.requestUnansweredReviews("tok", "A1");
  std::set<std::string> followed;
  const auto link = ASCClient::nextLink(JSONValue::parse(first.data));
  ASSERT_TRUE(link);
  EXPECT_TRUE(client.requestNextPage("tok", *link, followed).has_value());
  EXPECT_FALSE(client.requestNextPage("tok", *link, followed).has_value());
  std::lock_guard lock(mutex);
  EXPECT_EQ(received.back().get_param_value("cursor"), "3");
}

}  // namespace
}  // namespace tw
