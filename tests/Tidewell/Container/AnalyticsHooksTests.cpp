#include "Tidewell/Container/AnalyticsHooks.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "TWCore/EventBus.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

// Answers every request through a responder and records it.
class RecordingTransport final : public HTTPTransport {
 public:
  using Responder = std::function<HTTPResponse(const HTTPRequest&)>;
  explicit RecordingTransport(Responder responder) : responder_(std::move(responder)) {}
  HTTPResponse send(const HTTPRequest& request, std::stop_token) override {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    return responder_(request);
  }
  std::vector<HTTPRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  Responder responder_;
  std::mutex mutex_;
  std::vector<HTTPRequest> requests_;
};

std::string header(const HTTPRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.headers)
    if (key == name) return value;
  return {};
}

// The claims of the JWT a service-account exchange sends.
JSONValue assertionClaims(const HTTPRequest& request) {
  const auto start = request.body.find("assertion=");
  std::string jwt = request.body.substr(start + 10);
  jwt = jwt.substr(0, jwt.find('&'));
  std::string payload = jwt.substr(jwt.find('.') + 1);
  payload = payload.substr(0, payload.find('.'));
  for (char& c : payload) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (payload.size() % 4 != 0) payload += '=';
  return JSONValue::parse(GoogleText::decodeBase64(payload).value());
}

std::string rsaPrivateKeyPEM() {
  static const std::string pem = [] {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return text;
  }();
  return pem;
}

class AnalyticsHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-analytics-hooks-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::shared_ptr<GoogleCreds> credentials(std::shared_ptr<HTTPTransport> transport) {
    write(dir_ / "adc.json", R"({"type": "authorized_user", "client_id": "cid", "client_secret": "cs",
                                 "refresh_token": "rt"})");
    return std::make_shared<GoogleCreds>(std::move(transport),
                                         std::map<std::string, std::string>{
                                             {"GOOGLE_APPLICATION_CREDENTIALS", (dir_ / "adc.json").string()}},
                                         dir_, [] { return std::chrono::system_clock::now(); });
  }
  static GcpBootstrapClient cloud(std::shared_ptr<HTTPTransport> transport) {
    return GcpBootstrapClient(std::move(transport), [](double) {}, [] { return 0.0; });
  }

  fs::path dir_;
};

TEST_F(AnalyticsHooksTest, ServiceAccountPathPrefersTheExplicitKeyAndNeedsAFile) {
  write(dir_ / "keys" / "sa-1.json", "{}");
  const std::string oneMatch = (dir_ / "keys" / "sa-*.json").string();
  struct Case {
    std::optional<std::string> explicitPath;
    std::string glob;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, oneMatch, (dir_ / "keys" / "sa-1.json").string()},
      {(dir_ / "keys" / "sa-1.json").string(), "", (dir_ / "keys" / "sa-1.json").string()},
      // The explicit path wins and then fails the existence check, though the pattern matches.
      {(dir_ / "missing.json").string(), oneMatch, std::nullopt},
  };
  for (const auto& c : cases) {
    TWConfig config;
    config.google.serviceAccountJson = c.explicitPath;
    config.serviceAccountJsonGlob = c.glob;
    ConfigSnapshotBox box(config);
    EXPECT_EQ(ServiceWiring::googleServiceAccountPath(box), c.expected) << c.explicitPath.value_or("-") << " " << c.glob;
  }
  write(dir_ / "keys" / "sa-2.json", "{}");  // two matches: none
  TWConfig config;
  config.serviceAccountJsonGlob = oneMatch;
  EXPECT_EQ(ServiceWiring::googleServiceAccountPath(ConfigSnapshotBox(config)), std::nullopt);

  write(dir_ / "number.json", R"({"client_email": 42})");
  EXPECT_EQ(ServiceWiring::serviceAccountEmail((dir_ / "number.json").string()), "");
}

TEST_F(AnalyticsHooksTest, TokensAskForTheirOwnScopes) {
  write(dir_ / "sa.json", JSONValue::object({{"type", "service_account"},
                                             {"client_email", "bot@p.iam.gserviceaccount.com"},
                                             {"private_key", rsaPrivateKeyPEM()},
                                             {"token_uri", "https://oauth2.test/token"}})
                              .encoded());
  auto transport = std::make_shared<RecordingTransport>([](const HTTPRequest& request) {
    const std::string scope = assertionClaims(request)["scope"]->stringValue().value_or("");
    return HTTPResponse{200, JSONValue::object({{"access_token", "tok " + scope}, {"expires_in", 3600}}).encoded(), {}};
  });
  auto creds = credentials(transport);
  const std::string key = (dir_ / "sa.json").string();
  EXPECT_EQ(AnalyticsHooks::crashToken(*creds, key), "tok https://www.googleapis.com/auth/cloud-platform");
  EXPECT_EQ(AnalyticsHooks::usageToken(*creds, key), "tok https://www.googleapis.com/auth/analytics.readonly");

  // A key that cannot be read is the credentials' own failure, passed on.
  EXPECT_THROW(AnalyticsHooks::crashToken(*creds, (dir_ / "absent.json").string()), GoogleCredsError);
}

TEST_F(AnalyticsHooksTest, CrashProvisioningUsesTheUserTokenForChangesAndTheServiceAccountForDatasets) {
  auto transport = std::make_shared<RecordingTransport>([](const HTTPRequest& request) -> HTTPResponse {
    if (request.url == "https://oauth2.googleapis.com/token")
      return {200, R"({"access_token": "user-token", "expires_in": 3600})", {}};
    if (request.url.find("/tables") != std::string::npos)
      return {200, R"({"tables": [{"tableReference": {"tableId": "com_quorlin_weather_ANDROID"}}]})", {}};
    if (request.url.find("/datasets/firebase_crashlytics") != std::string::npos) return {404, "{}", {}};
    return {403, R"({"error": {"message": "denied"}})", {}};  // the project bootstrap
  });
  auto creds = credentials(transport);
  const auto deps = AnalyticsHooks::crashProvisioningDeps(creds, cloud(transport), "sa-token");
  EXPECT_EQ(deps.loadUserADCToken(), "user-token");
  EXPECT_FALSE(deps.datasetExists("weather-1", "firebase_crashlytics"));
  EXPECT_EQ(deps.listDatasetTables("weather-1", "firebase_other"),
            std::vector<std::string>{"com_quorlin_weather_ANDROID"});
  EXPECT_THROW(deps.bootstrap("weather-1", "bot@p.iam.gserviceaccount.com", "user-token"), BootstrapError);

  const auto requests = transport->requests();
  ASSERT_GE(requests.size(), 4u);
  EXPECT_EQ(header(requests[1], "Authorization"), "Bearer sa-token");
  EXPECT_EQ(header(requests[2], "Authorization"), "Bearer sa-token");
  EXPECT_EQ(header(requests[3], "Authorization"), "Bearer user-token");

  // The check runs with the time read once and its result comes back unchanged.
  const double before = AnalyticsHooks::secondsSince1970();
  double seen = 0;
  const std::string result = AnalyticsHooks::ensureCrashProvisioned(
      [&](const std::string& appId, const fs::path& folder, const fs::path& runtime, const std::string& email,
          const AnalyticsHooks::CrashProvisioningDeps& given, double now) {
        seen = now;
        EXPECT_TRUE(given.datasetExists && given.listDatasetTables && given.bootstrap && given.loadUserADCToken);
        return appId + "|" + folder.string() + "|" + runtime.string() + "|" + email;
      },
      creds, cloud(transport), "weather_now", "/p/weather_now", "/data", "bot@p", "sa-token");
  EXPECT_EQ(result, "weather_now|/p/weather_now|/data|bot@p");
  EXPECT_GE(seen, before);
  EXPECT_LE(seen, AnalyticsHooks::secondsSince1970());
}

TEST_F(AnalyticsHooksTest, UsageProvisioningLooksUpAndGrantsWithTheGivenToken) {
  auto transport = std::make_shared<RecordingTransport>([](const HTTPRequest& request) -> HTTPResponse {
    if (request.url.find("analyticsDetails") != std::string::npos)
      return {200, R"({"analyticsProperty": {"id": "properties/4242"}})", {}};
    return {200, "{}", {}};
  });
  auto creds = credentials(transport);
  FirebaseProvisioningClient firebase(transport, [](double) {});
  const auto deps = AnalyticsHooks::usageProvisioningDeps(creds, cloud(transport), firebase);
  EXPECT_EQ(deps.lookupGA4PropertyID("weather-1", "user-token"), firebase.analyticsPropertyId("user-token", "weather-1"));
  deps.grantSAViewer("4242", "bot@p.iam.gserviceaccount.com", "user-token");
  for (const auto& request : transport->requests()) {
    EXPECT_EQ(header(request, "Authorization"), "Bearer user-token") << request.url;
  }
  EXPECT_NE(transport->requests().front().url.find("weather-1"), std::string::npos);
}

TEST_F(AnalyticsHooksTest, CrashQueryRunsAsTheServiceAccountWithItsLimits) {
  auto transport = std::make_shared<RecordingTransport>([](const HTTPRequest&) {
    return HTTPResponse{200,
                        R"({"jobComplete": true, "schema": {"fields": [{"name": "events", "type": "INTEGER"}]},
                            "rows": [{"f": [{"v": "7"}]}]})",
                        {}};
  });
  const auto rows = AnalyticsHooks::runCrashQuery(cloud(transport), "weather-1", "sa-token", "SELECT 1",
                                                  {{"days", BqQueryParam::ofInt(7)}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("events").asInt(), 7);
  const auto request = transport->requests().at(0);
  EXPECT_EQ(header(request, "Authorization"), "Bearer sa-token");
  const JSONValue body = JSONValue::parse(request.body);
  EXPECT_EQ(body["maximumBytesBilled"]->stringValue(), "104857600");
  EXPECT_EQ(body["timeoutMs"]->intValue(), 20000);
}

TEST_F(AnalyticsHooksTest, SnapshotEventReachesTheBus) {
  EventBus bus;
  auto stream = bus.subscribe();
  AnalyticsHooks::publishSnapshotEvent(bus, "crash-aggregator:snapshot-updated", "2026-03-10T08:00:00.000000+00:00");
  auto event = stream.tryReceive();
  ASSERT_TRUE(event);
  ASSERT_TRUE(event->as<TWEvent::AggregatorSnapshotUpdated>());
  EXPECT_EQ(*event->as<TWEvent::AggregatorSnapshotUpdated>(),
            (TWEvent::AggregatorSnapshotUpdated{"crash-aggregator:snapshot-updated", "2026-03-10T08:00:00.000000+00:00"}));
}

TEST_F(AnalyticsHooksTest, SweepAndUsageAppLists) {
  ServiceWiring::AppListing listing;
  for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
           {"weather_now", "Weather Now"}, {"tide_log", "Tide Log"}, {"no_folder", "No Folder"}}) {
    AppSummary app;
    app.id = id;
    app.name = name;
    listing.apps.push_back(app);
  }
  listing.folders = {{"weather_now", "/a/weather_now"}, {"tide_log", "/a/tide_log"}, {"weather_now", "/b/weather_now"}};

  EXPECT_EQ(AnalyticsHooks::sweepProjects(listing),
            (std::vector<AnalyticsHooks::SweepProject>{
                {"weather_now", "/a/weather_now"}, {"tide_log", "/a/tide_log"}, {"weather_now", "/b/weather_now"}}));
  // The first folder of a repeated id stays; an app without a folder is left out.
  EXPECT_EQ(AnalyticsHooks::usageApps(listing),
            (std::vector<AnalyticsHooks::UsageApp>{{"weather_now", "Weather Now", "/a/weather_now"},
                                                    {"tide_log", "Tide Log", "/a/tide_log"}}));
}

TEST_F(AnalyticsHooksTest, RetentionCohortsEndOnTheLocalDay) {
  const char* savedTZ = std::getenv("TZ");
  const std::optional<std::string> tz = savedTZ ? std::optional<std::string>(savedTZ) : std::nullopt;
  const std::string savedLocale = std::setlocale(LC_ALL, nullptr);
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  std::setlocale(LC_ALL, "de_DE.UTF-8");

  auto transport = std::make_shared<RecordingTransport>([](const HTTPRequest&) { return HTTPResponse{200, "{}", {}}; });
  GaDataClient analytics(transport);
  // 23:30 UTC on the 10th is already the 11th in Berlin; a metric day of 1 puts the cohort on the 10th.
  const Instant lateEvening = std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + std::chrono::hours(23) +
                              std::chrono::minutes(30);
  EXPECT_EQ(AnalyticsHooks::localDay(lateEvening), (CivilDay{2026, 3, 11}));
  AnalyticsHooks::retentionTrend(analytics, {"4242", "weather-1", "sa-token", 1, 1}, lateEvening);
  const JSONValue body = JSONValue::parse(transport->requests().at(0).body);
  const JSONValue& cohort = body["cohortSpec"]->operator[]("cohorts")->arrayValue()->at(0);
  EXPECT_EQ(cohort["dateRange"]->operator[]("startDate")->stringValue(), "2026-03-10");

  ::setenv("TZ", "UTC", 1);
  EXPECT_EQ(AnalyticsHooks::localDay(lateEvening), (CivilDay{2026, 3, 10}));

  std::setlocale(LC_ALL, savedLocale.c_str());
  if (tz) ::setenv("TZ", tz->c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace tw::testing
