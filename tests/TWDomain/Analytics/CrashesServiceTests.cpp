#include <gtest/gtest.h>

#include <stdexcept>

#include "TWDomain/Analytics/CrashesService.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"

namespace tw {
namespace {

CrashItem crashVersionRow(const std::string& platform, const std::string& version, std::int64_t events) {
  CrashItem item;
  item.platform = platform;
  item.issueId = platform + version;
  item.title = item.issueId;
  item.version = version;
  item.eventCount = events;
  return item;
}

struct CrashesServiceFixture : ::testing::Test {
  double clock = 1000;
  int provisionCalls = 0;
  std::vector<CrashAggregator::FetchArgs> queries;
  std::optional<std::string> keyPath = std::string("/keys/sa.json");
  std::string email = "sa@p.iam.gserviceaccount.com";
  std::string pubspecVersion = "2.1.0";
  CrashProvisionResult provision;
  bool iosFails = false;

  CrashesServiceFixture() {
    provision.status = CrashProvisionResult::Status::ok;
    provision.firebaseProjectId = "proj-123";
    provision.androidBundleId = "com.example.a";
    provision.iosBundleId = "com.example.i";
    provision.hasAndroidDataset = true;
    provision.hasIosDataset = true;
  }

  CrashesService service() {
    CrashesService::Deps deps;
    deps.runtimeDir = "/data";
    deps.serviceAccountPath = [this] { return keyPath; };
    deps.saEmailFromJson = [this](const std::string& path) {
      if (path == "/keys/unreadable.json") throw std::runtime_error("No such file");
      return email;
    };
    deps.loadCrashlyticsSA = [](const std::string& path) {
      if (path == "/keys/refused.json") throw GoogleCredsError::saConfig("invalid_grant");
      return std::string("tok");
    };
    deps.ensureProvisioned = [this](const std::string&, const std::filesystem::path&, const std::filesystem::path& runtime,
                                    const std::string&, const std::string&) {
      EXPECT_EQ(runtime, "/data");
      ++provisionCalls;
      return provision;
    };
    deps.fetchTopCrashes = [this](const CrashAggregator::FetchArgs& args) {
      queries.push_back(args);
      if (args.platform == "IOS" && iosFails) throw std::runtime_error("HTTP 403");
      if (args.platform == "IOS") return std::vector<CrashItem>{crashVersionRow("IOS", "2.1.0", 1)};
      return std::vector<CrashItem>{crashVersionRow("ANDROID", "2.0.9", 40), crashVersionRow("ANDROID", "2.1.0", 3)};
    };
    deps.parsePubspecVersion = [this](const std::filesystem::path&) { return pubspecVersion; };
    deps.now = [this] { return clock; };
    return CrashesService(std::move(deps));
  }
};

TEST_F(CrashesServiceFixture, CurrentVersionRowsFirstThenEventsAndCachedForHalfAnHour) {
  CrashesService crashes = service();
  const CrashesResponse response = crashes.crashes("app", "/p/app", 7);
  ASSERT_EQ(response.status, "ok");
  ASSERT_TRUE(response.crashes);
  std::vector<std::string> order;
  for (const CrashItem& item : *response.crashes) order.push_back(item.issueId);
  EXPECT_EQ(order, (std::vector<std::string>{"ANDROID2.1.0", "IOS2.1.0", "ANDROID2.0.9"}));
  EXPECT_EQ(response.currentVersion, "2.1.0");
  EXPECT_EQ(queries.size(), 2u);

  clock += 1799;
  EXPECT_EQ(crashes.crashes("app", "/p/app", 7), response);
  EXPECT_EQ(provisionCalls, 1);
  crashes.crashes("app", "/p/app", 30);
  EXPECT_EQ(provisionCalls, 2);
  crashes.clearCache();
  crashes.crashes("app", "/p/app", 7);
  EXPECT_EQ(provisionCalls, 3);
}

TEST_F(CrashesServiceFixture, CredentialProblemsAreNeverCached) {
  struct Case {
    std::optional<std::string> path;
    std::string email;
    std::string detail;
  };
  const Case cases[] = {
      {std::nullopt, "x",
       "No service account configured for Crashlytics. Choose a Google service-account key in Settings → Keys & "
       "credentials."},
      {"/keys/unreadable.json", "x", "SA JSON read: No such file"},
      {"/keys/sa.json", "", "SA JSON missing client_email field"},
      {"/keys/refused.json", "x", "SA config: invalid_grant"},
  };
  for (const Case& entry : cases) {
    keyPath = entry.path;
    email = entry.email;
    CrashesService crashes = service();
    const CrashesResponse first = crashes.crashes("app", "/p/app", 7);
    EXPECT_EQ(first.status, "error");
    EXPECT_EQ(first.detail, entry.detail);
    EXPECT_EQ(first.toJSON().encoded(), JSONValue::object({{"status", "error"}, {"detail", entry.detail}}).encoded());
    keyPath = "/keys/sa.json";
    email = "sa@p";
    EXPECT_EQ(crashes.crashes("app", "/p/app", 7).status, "ok") << entry.detail;
  }
}

TEST_F(CrashesServiceFixture, ProvisioningStatusCarriesConsoleLinkAndNoCrashesKey) {
  provision.status = CrashProvisionResult::Status::needsCrashlyticsExport;
  provision.consoleIntegrationsURL = "https://console.firebase.google.com/project/proj-123/integrations";
  provision.detail = "Link BigQuery";
  CrashesService crashes = service();
  const JSONValue json = crashes.crashes("app", "/p/app", 7).toJSON();
  EXPECT_EQ(*json["status"]->stringValue(), "needs_crashlytics_export");
  EXPECT_EQ(*json["console_integrations_url"]->stringValue(), *provision.consoleIntegrationsURL);
  EXPECT_EQ(json["crashes"], nullptr);
  EXPECT_EQ(json["current_version"], nullptr);
}

TEST_F(CrashesServiceFixture, FailedIosQueryDropsAndroidRowsAndIsCachedForAMinute) {
  iosFails = true;
  CrashesService crashes = service();
  const CrashesResponse failed = crashes.crashes("app", "/p/app", 7);
  EXPECT_EQ(failed.status, "error");
  EXPECT_EQ(failed.detail, "iOS query: HTTP 403");
  EXPECT_EQ(failed.crashes, std::nullopt);
  EXPECT_EQ(failed.currentVersion, "2.1.0");
  clock += 59;
  crashes.crashes("app", "/p/app", 7);
  EXPECT_EQ(provisionCalls, 1);
  clock += 1;
  iosFails = false;
  EXPECT_EQ(crashes.crashes("app", "/p/app", 7).status, "ok");
  EXPECT_EQ(provisionCalls, 2);
}

TEST_F(CrashesServiceFixture, OnlyPlatformsWithTablesAreQueried) {
  provision.hasIosDataset = false;
  pubspecVersion = "";
  CrashesService crashes = service();
  const CrashesResponse response = crashes.crashes("app", "/p/app", 7);
  EXPECT_EQ(response.status, "ok");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].currentVersion, "");
  EXPECT_EQ(response.toJSON()["current_version"], nullptr);
  EXPECT_EQ(response.crashes->front().eventCount, 40);

  provision.hasAndroidDataset = false;
  crashes.clearCache();
  EXPECT_EQ(crashes.crashes("app", "/p/app", 7).toJSON()["crashes"]->arrayValue()->size(), 0u);
}

}  // namespace
}  // namespace tw
