// The container's store clients end to end: endpoints from the user defaults, the shared
// transport over verified TLS to a loopback App Store Connect, the configured key, the sidecar
// the scanner reads and the tools that show it.
#include <httplib.h>
#include <sys/stat.h>

#include <mutex>
#include <thread>

#include "../../TWIntegrations/ASCTestSupport.hpp"
#include "../Bindings/BindingsFixture.hpp"
#include "StoreServerFixture.hpp"
#include "TWCore/TWError.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "Tidewell/Container/ServiceWiring.hpp"

namespace tw::testing {
namespace {

// A small App Store Connect and Google Play over HTTPS on 127.0.0.1. App Store Connect knows one
// app "A1" with a live version, a version being prepared and one processed TestFlight build;
// Google Play answers token exchanges and the reads of a sync for "com.example.weather".
class LoopbackStores {
 public:
  LoopbackStores() : server_(certificate.certificate, certificate.key) {
    server_.Post("/token", [this](const httplib::Request& request, httplib::Response& response) {
      record("token " + request.body);
      response.set_content(std::string(R"({"access_token":")") + kPlayBearer + R"(","expires_in":3600,"token_type":"Bearer"})",
                           "application/json");
    });
    server_.Post("/androidpublisher/v3/applications/com.example.weather/edits",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   record("play " + request.get_header_value("Authorization"));
                   response.set_content(R"({"id":"E1"})", "application/json");
                 });
    server_.Delete(".*", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    server_.Get("/androidpublisher/v3/.*", [this](const httplib::Request& request, httplib::Response& response) {
      record("play " + request.get_header_value("Authorization"));
      const std::string& path = request.path;
      if (path.ends_with("/edits/E1/tracks"))
        response.set_content(R"({"tracks":[{"track":"production","releases":[{"name":"1.0.3","versionCodes":["42"],"status":"completed"}]}]})",
                             "application/json");
      else if (path.ends_with("/edits/E1/listings"))
        response.set_content(R"({"listings":[{"language":"en-US","title":"Weather"}]})", "application/json");
      else
        response.set_content(R"({"reviews":[]})", "application/json");
    });
    server_.Get("/v1/.*", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        authorizations_.push_back(request.get_header_value("Authorization"));
      }
      const std::string body = answer(request);
      if (body.empty()) {
        response.status = 404;
        response.set_content(R"({"errors":[{"status":"404","title":"Not found"}]})", "application/json");
      } else {
        response.set_content(body, "application/json");
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("bind failed");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~LoopbackStores() {
    server_.stop();
    thread_.join();
  }

  std::string root() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string base() const { return root() + "/v1"; }
  // What reached the Google side: "token <form>" and "play <Authorization>".
  std::vector<std::string> googleRequests() {
    std::lock_guard lock(mutex_);
    return google_;
  }
  std::vector<std::string> authorizations() {
    std::lock_guard lock(mutex_);
    return authorizations_;
  }

  asctest::TestCertificate certificate;

 private:
  static std::string answer(const httplib::Request& request) {
    const std::string& path = request.path;
    if (path == "/v1/apps" && request.get_param_value("filter[bundleId]") == "com.example.tides")
      return R"({"data":[{"type":"apps","id":"A1","attributes":{"bundleId":"com.example.tides"}}]})";
    if (path == "/v1/builds")
      return R"({"data":[{"type":"builds","id":"b1","attributes":{"version":"7","processingState":"VALID"},
                 "relationships":{"preReleaseVersion":{"data":{"type":"preReleaseVersions","id":"p1"}}}}],
                 "included":[{"type":"preReleaseVersions","id":"p1","attributes":{"version":"2.0.0"}}]})";
    if (path == "/v1/apps/A1/appStoreVersions")
      return R"({"data":[{"type":"appStoreVersions","id":"V1","attributes":{"versionString":"1.0","appStoreState":"READY_FOR_SALE","createdDate":"2025-01-01T00:00:00Z"}},
                         {"type":"appStoreVersions","id":"V2","attributes":{"versionString":"2.0","appStoreState":"PREPARE_FOR_SUBMISSION","createdDate":"2026-01-01T00:00:00Z"}}]})";
    if (path == "/v1/appStoreVersions/V2/appStoreVersionLocalizations") {
      if (request.has_param("include"))
        return R"({"data":[],"included":[{"type":"appScreenshotSets","id":"s1","attributes":{"screenshotDisplayType":"APP_IPHONE_69"}}]})";
      return R"({"data":[{"id":"l1","attributes":{"locale":"en-US"}}]})";
    }
    if (path == "/v1/apps/A1/buildUploads")
      return R"({"data":[{"type":"buildUploads","id":"u1","attributes":{"platform":"IOS","state":{"state":"COMPLETE"}}}]})";
    return {};
  }

  void record(std::string line) {
    std::lock_guard lock(mutex_);
    google_.push_back(std::move(line));
  }

  httplib::SSLServer server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> authorizations_;
  std::vector<std::string> google_;
};

class ContainerClientsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    writeFile(home_ / "ca.pem", asc_.certificate.certificatePEM);
    defaults_->set("endpoints", JSONValue::object({{"appStoreConnect", asc_.base()},
                                                   {"playAPIBase", asc_.root() + "/androidpublisher/v3"},
                                                   {"trustedCertificatesFile", (home_ / "ca.pem").string()}}));
    keyFile_ = P8Keystore::writeKey("ABCDE12345", "issuer-0001", testKey().privatePEM, home_ / "keys").path;
    addApp({"tide_clock", std::nullopt, "com.example.tides", std::nullopt});
    writeConfig(", \"apple\": {\"ascApiKeyJsonGlob\": \"" + (home_ / "keys").string() + "/*.json\"}");
    // A fake xdg-open that records what it was asked to open.
    writeFile(home_ / "fake-bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + (home_ / "opened.txt").string() + "'\n");
    ::chmod((home_ / "fake-bin" / "xdg-open").c_str(), 0755);
    environment_.set("PATH", (home_ / "fake-bin").string() + ":/usr/bin:/bin");
  }

  JSONValue tideRecord() {
    const JSONValue answer = call("portfolio_list", JSONValue::object({{"include", JSONValue::array({"tracks"})}}));
    return (*answer["apps"]->arrayValue()).at(0);
  }

  LoopbackStores asc_;
  std::string keyFile_;
};

TEST_F(ContainerClientsTest, SyncWritesTheSidecarThatTheScanAndTheToolsShow) {
  AppServices& services = boot();
  ASSERT_EQ(services.phase(), AppServices::Phase::ready());
  EXPECT_EQ(*tideRecord()["iosTrackSource"], JSONValue("none"));
  // Never synced: app_open goes to the app list.
  EXPECT_EQ(*call("app_open", JSONValue::object({{"appId", "tide_clock"}, {"target", "asc"}}))["opened"],
            JSONValue("https://appstoreconnect.apple.com/apps"));

  const IosStoreState state = services.ascClient->sync("com.example.tides", true);
  ASSERT_EQ(state.error, std::nullopt);
  EXPECT_TRUE(state.ascApiKeyAvailable);
  EXPECT_EQ(state.appId, "A1");
  // Every request was signed with the configured key.
  const auto authorizations = asc_.authorizations();
  ASSERT_EQ(authorizations.size(), 6u);
  for (const auto& authorization : authorizations) {
    ASSERT_EQ(authorization.rfind("Bearer ", 0), 0u);
    EXPECT_TRUE(asctest::verifyES256(authorization.substr(7), testKey().publicPEM));
  }
  // The sidecar lies where the scanner looks for it.
  EXPECT_TRUE(fs::exists(root_ / "caches" / "asc-cache" / "com.example.tides.json"));

  services.rescan(true);
  const JSONValue record = tideRecord();
  EXPECT_EQ(*record["iosTrack"], JSONValue("live"));
  EXPECT_EQ(*record["iosTrackSource"], JSONValue("asc"));
  EXPECT_EQ(*record["iosTrackDetail"], JSONValue("live"));

  // The requests were counted on the one shared counter the quota view reads.
  const JSONValue status = call("system_get", JSONValue::object({{"include", JSONValue::array({"quota"})}}));
  EXPECT_EQ(*(*status["quota"])["ascThisHour"], JSONValue(6));

  // The cached state now names the app: its version page, without another request.
  EXPECT_EQ(*call("app_open", JSONValue::object({{"appId", "tide_clock"}, {"target", "asc"}}))["opened"],
            JSONValue("https://appstoreconnect.apple.com/apps/A1/distribution/ios/version/deliverable"));
  EXPECT_EQ(asc_.authorizations().size(), 6u);
  EXPECT_EQ(readFile(home_ / "opened.txt"),
            "https://appstoreconnect.apple.com/apps\n"
            "https://appstoreconnect.apple.com/apps/A1/distribution/ios/version/deliverable\n");
}

TEST_F(ContainerClientsTest, CachedAppIdsNeverLeaveTheirPathSegment) {
  AppServices& services = boot();
  IosStoreState state = IosStoreState::placeholder("com.example.tides", true);
  state.error.reset();
  const std::pair<const char*, const char*> cases[] = {
      {"../../evil?x=1#y", "https://appstoreconnect.apple.com/apps/..%2F..%2Fevil%3Fx%3D1%23y/distribution/ios/version/deliverable"},
      {"..", "https://appstoreconnect.apple.com/apps"},
      {"", "https://appstoreconnect.apple.com/apps"},
  };
  for (const auto& [appId, expected] : cases) {
    state.appId = appId;
    services.ascClient->updateCachedState("com.example.tides", state);
    EXPECT_EQ(*call("app_open", JSONValue::object({{"appId", "tide_clock"}, {"target", "asc"}}))["opened"],
              JSONValue(expected))
        << appId;
  }
}

TEST_F(ContainerClientsTest, PlaySyncTakesItsTokenFromTheConfiguredServiceAccount) {
  addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
  const fs::path saFile = home_ / "play-keys" / "play.json";
  writeFile(saFile, JSONValue::object({{"type", "service_account"},
                                       {"client_email", "publisher@example.iam.gserviceaccount.com"},
                                       {"private_key", serviceAccountKey().privatePEM},
                                       {"token_uri", asc_.root() + "/token"}})
                        .encoded());
  writeConfig(", \"serviceAccountJsonGlob\": \"" + (home_ / "play-keys").string() + "/*.json\"");
  AppServices& services = boot();
  EXPECT_TRUE(services.playClient->isServiceAccountConfigured());

  const PlayState state = services.playClient->sync("com.example.weather", true);
  ASSERT_EQ(state.error, std::nullopt);
  const auto requests = asc_.googleRequests();
  ASSERT_GE(requests.size(), 4u);
  EXPECT_EQ(requests[0].rfind("token grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=", 0), 0u)
      << requests[0];
  for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i], std::string("play Bearer ") + kPlayBearer);
  EXPECT_TRUE(fs::exists(root_ / "caches" / "play-cache" / "com.example.weather.json"));

  services.rescan(true);
  const JSONValue answer = call("portfolio_list", JSONValue::object({{"include", JSONValue::array({"tracks"})}}));
  const JSONValue& weather = (*answer["apps"]->arrayValue()).at(1);
  EXPECT_EQ(*weather["id"], JSONValue("weather_now"));
  EXPECT_EQ(*weather["trackSource"], JSONValue("play"));
  EXPECT_EQ(*(*weather["playRelease"])["highestVersionCode"], JSONValue(42));

  // The container's Play token for the same key: the credentials' exchange, passed through.
  EXPECT_EQ(services.googleAccessToken(), kPlayBearer);
}

TEST_F(ContainerClientsTest, WithoutATrustedCertificateNothingIsExchanged) {
  // The loopback server's certificate is not in the system store: the shared transport refuses it.
  defaults_->set("endpoints", JSONValue::object({{"appStoreConnect", asc_.base()}}));
  AppServices& services = boot();
  HTTPRequest request;
  request.url = asc_.base() + "/apps";
  try {
    services.transport->send(request);
    ADD_FAILURE() << "an unverified peer answered";
  } catch (const HTTPTransportError& error) {
    EXPECT_EQ(error.code(), HTTPTransportError::Code::secureConnectionFailed);
  }
  EXPECT_TRUE(asc_.authorizations().empty());
}

TEST_F(ContainerClientsTest, KeyPathAndGoogleTokenFollowTheConfiguration) {
  AppServices& services = boot();
  EXPECT_EQ(services.ascClient->resolveKeyPath(), keyFile_);
  EXPECT_TRUE(services.ascClient->isKeyConfigured());
  EXPECT_FALSE(services.playClient->isServiceAccountConfigured());
  try {
    services.googleAccessToken();
    ADD_FAILURE() << "a token without a Play key";
  } catch (const GoogleCredsError& error) {
    EXPECT_EQ(error.kind(), GoogleCredsError::Kind::saConfig);
    EXPECT_STREQ(error.what(), "SA JSON not found: None");
  }
  // A Play sync without a key answers inside the state and sends nothing.
  EXPECT_TRUE(services.playClient->sync("com.example.tides", true).error.has_value());
  EXPECT_TRUE(asc_.authorizations().empty());

  // The key pattern is read afresh: moving the key away unconfigures the client.
  fs::rename(keyFile_, keyFile_ + ".bak");
  EXPECT_FALSE(services.ascClient->isKeyConfigured());
  EXPECT_EQ(services.ascClient->sync("com.example.tides", true).error, "no ASC API key configured");
}

}  // namespace
}  // namespace tw::testing
