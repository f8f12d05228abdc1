#include <gtest/gtest.h>

#include <stdexcept>

#include "TWDomain/Admob/AdmobService.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::TempFolder;
using testsupport::writeText;

void manifestWithAdmobId(const std::filesystem::path& project, const std::string& id) {
  writeText(project / "android/app/src/main/AndroidManifest.xml",
            "<manifest><application><meta-data android:name=\"com.google.android.gms.ads.APPLICATION_ID\" "
            "android:value=\"" + id + "\"/></application></manifest>\n");
}

struct AdmobServiceFixture : ::testing::Test {
  TempFolder root;
  std::vector<AdmobProvisioning::Project> projects;
  bool signedIn = true;
  int accountListings = 0;
  std::vector<AdmobService::FetchArgs> fetches;
  std::optional<AdmobError> networkFailure;
  std::optional<AdmobError> mediationFailure;
  std::optional<std::string> preferred;
  Instant now = std::chrono::sys_days{std::chrono::year{2024} / 3 / 21} + std::chrono::hours{3};  // 20 March in LA

  AdmobServiceFixture() {
    for (const char* name : {"weather", "tides"}) projects.push_back({name, root.root() / name});
    manifestWithAdmobId(root.root() / "weather", "ca-app-pub-1~100");
  }

  AdmobService service() {
    AdmobService::Deps deps;
    deps.loadUserADCToken = [this] {
      if (!signedIn) throw GoogleCredsError::userAdc("sign in with gcloud");
      return std::string("tok");
    };
    deps.listAccounts = [this](const std::string&) {
      ++accountListings;
      return std::vector<AdmobAccount>{{"accounts/pub-1", "pub-1", "EUR", "America/Los_Angeles"}};
    };
    deps.listApps = [](const std::string&, const std::string&) {
      return std::vector<AdmobApp>{{"accounts/pub-1/apps/7", "ca-app-pub-1~100", "ANDROID"}};
    };
    deps.fetchReportCached = [this](const std::string&, const AdmobService::FetchArgs& args) {
      fetches.push_back(args);
      if (args.reportKind == "network" && networkFailure) throw *networkFailure;
      if (args.reportKind == "mediation" && mediationFailure) throw *mediationFailure;
      AdmobRow row;
      row.date = "2024-03-20";
      row.admobAppID = args.reportKind == "network" ? "ca-app-pub-1~100" : "7";
      row.earningsUSD = args.reportKind == "network" ? 2.5 : 0.5;
      row.impressions = 100;
      AdmobRow own = row;
      own.adSourceName = "AdMob Network";
      return AdmobService::Report{{row, own}, now - std::chrono::minutes(args.reportKind == "network" ? 5 : 10)};
    };
    deps.introspectToken = [](const std::string&) {
      return AdmobTokenInfo{"openid  https://www.googleapis.com/auth/admob.readonly", "dev@example.com"};
    };
    deps.scan = [this] { return std::make_pair(std::vector<AppSummary>{}, projects); };
    deps.runtimeDir = root.root();
    deps.preferredAccount = [this] { return preferred; };
    deps.wall = [this] { return now; };
    return AdmobService(std::move(deps));
  }
};

TEST_F(AdmobServiceFixture, PortfolioInTheAccountsDayWithMediationAndReusedProvisioning) {
  AdmobService admob = service();
  const AdmobPortfolioResponse response = admob.portfolio(7, false);
  EXPECT_EQ(response.status, AdmobPortfolioStatus::ok) << response.detail.value_or("");
  ASSERT_EQ(fetches.size(), 2u);
  EXPECT_EQ(fetches[0].today, (CivilDay{2024, 3, 20}));
  EXPECT_EQ(fetches[0].startDate, (CivilDay{2024, 1, 21}));  // 60 days back whatever the window
  EXPECT_EQ(fetches[1].reportKind, "mediation");
  EXPECT_EQ(response.totalToday, 5.5);  // the AdMob network's own row dropped from mediation only
  EXPECT_EQ(response.mediationTotalToday, 0.5);
  EXPECT_EQ(response.series.size(), 7u);
  EXPECT_EQ(response.currency, "EUR");
  EXPECT_EQ(response.lastRefreshedAt, now - std::chrono::minutes(10));
  EXPECT_EQ(response.perApp.at(0).appID, "weather");
  admob.portfolio(30, false);
  EXPECT_EQ(accountListings, 1);  // admob-state.json is fresh
  admob.portfolio(30, true);
  EXPECT_EQ(accountListings, 2);
}

TEST_F(AdmobServiceFixture, StatusesOfTheAnswers) {
  AdmobService admob = service();
  std::filesystem::remove_all(root.root() / "weather");
  EXPECT_EQ(admob.portfolio(30, false).detail,
            "None of your 2 apps has an AdMob App ID yet — AdMob is optional. Add it to an app from its Overview → Set "
            "Up AdMob.");
  EXPECT_EQ(admob.app("tides", root.root() / "tides", 30, false).status, AdmobAppStatus::noAdmobSetup);
  EXPECT_TRUE(fetches.empty());

  manifestWithAdmobId(root.root() / "weather", "ca-app-pub-1~100");
  manifestWithAdmobId(root.root() / "tides", "ca-app-pub-1~999");
  EXPECT_EQ(admob.app("tides", root.root() / "tides", 30, false).status, AdmobAppStatus::appNotLinked);

  networkFailure = AdmobError(AdmobError::Kind::notEnabled, "enable the AdMob API", 403,
                              "https://console.developers.google.com/apis/api/admob.googleapis.com/overview?project=1");
  preferred = "dev@example.com";
  const AdmobAppResponse disabled = admob.app("weather", root.root() / "weather", 30, false);
  EXPECT_EQ(disabled.status, AdmobAppStatus::needsApiEnabled);
  EXPECT_NE(disabled.activationURL.value_or("").find("authuser=dev@example.com"), std::string::npos);
  networkFailure = AdmobError(AdmobError::Kind::api, "HTTP 500");
  EXPECT_EQ(admob.portfolio(30, false).detail, "AdMob report: HTTP 500");
  networkFailure.reset();

  mediationFailure = AdmobError(AdmobError::Kind::api, "mediation is off");
  testsupport::LogCapture log;
  const AdmobAppResponse app = admob.app("weather", root.root() / "weather", 30, false);
  EXPECT_EQ(app.status, AdmobAppStatus::ok);
  EXPECT_FALSE(app.mediationAvailable);
  EXPECT_EQ(app.mediationDetail, "mediation is off");
  EXPECT_EQ(app.today, 5.0);  // the network report keeps every row
  EXPECT_NE(log.text().find("mediation report unavailable: mediation is off"), std::string::npos);

  signedIn = false;
  EXPECT_EQ(admob.status().status, AdmobStatusResponse::Status::needsReauth);
  EXPECT_EQ(admob.diagnose().detail, "sign in with gcloud");
  signedIn = true;
  const AdmobDiagnoseResponse diagnosis = admob.diagnose();
  EXPECT_EQ(diagnosis.grantedScopes.size(), 2u);
  EXPECT_TRUE(diagnosis.hasRequiredAdmobScope);
  EXPECT_EQ(admob.status().accountName, "accounts/pub-1");
}

TEST(AdmobReportingDay, ZonesAndUnknownNames) {
  const Instant lateUtc = std::chrono::sys_days{std::chrono::year{2024} / 3 / 21} + std::chrono::hours{3};
  EXPECT_EQ(AdmobService::reportingToday("America/Los_Angeles", lateUtc), (CivilDay{2024, 3, 20}));
  EXPECT_EQ(AdmobService::reportingToday("", lateUtc), (CivilDay{2024, 3, 21}));
  testsupport::LogCapture log;
  EXPECT_EQ(AdmobService::reportingToday("Mars/Olympus", lateUtc), (CivilDay{2024, 3, 21}));
  EXPECT_NE(log.text().find("unknown reporting time zone Mars/Olympus; using UTC"), std::string::npos);
}

TEST(AdmobStateFile, LenientStateStrictEntriesAndVersion) {
  TempFolder root;
  EXPECT_EQ(AdmobStateStore::load(root.root()), AdmobState{});
  writeText(root.root() / "admob-state.json",
            R"({"schema_version":2,"account_name":"accounts/pub-1","provisioned_at":"soon",)"
            R"("apps":{"a":{"admob_app_id":"ca-app-pub-1~1"},"b":{"detected_from":7}}})");
  AdmobState state = AdmobStateStore::load(root.root());
  EXPECT_EQ(state.accountName, "accounts/pub-1");
  EXPECT_EQ(state.provisionedAt, std::nullopt);
  EXPECT_TRUE(state.apps.empty());  // one damaged entry drops every link
  writeText(root.root() / "admob-state.json", R"({"schema_version":1,"account_name":"accounts/pub-1","apps":{}})");
  EXPECT_EQ(AdmobStateStore::load(root.root()), AdmobState{});

  AdmobStateStore::write(root.root(), "accounts/pub-1", {{"a", {"ca-app-pub-1~1", "5", "ios", std::nullopt}}}, "", "",
                         [] { return 12.5; });
  state = AdmobStateStore::load(root.root());
  EXPECT_EQ(state.schemaVersion, 2);
  EXPECT_EQ(state.apps.at("a").provisionedAt, 12.5);
  EXPECT_EQ(state.currencyCode, "");
  AdmobStateStore::write(root.root(), "accounts/pub-1", {}, "USD", "UTC", [] { return 13.0; });
  EXPECT_TRUE(AdmobStateStore::load(root.root()).apps.empty());
  EXPECT_NE(testsupport::readText(root.root() / "admob-state.json").find("\"apps\" : {"), std::string::npos);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST_F(AdmobServiceFixture, ActivationLinksOnlyToTheConsoleAndFutureStampsAreStale) {
  AdmobService admob = service();
  networkFailure = AdmobError(AdmobError::Kind::notEnabled, "enable it", 403, "http://console.cloud.google.com/apis");
  EXPECT_EQ(admob.portfolio(30, false).activationURL, std::nullopt);
  networkFailure = AdmobError(AdmobError::Kind::notEnabled, "enable it", 403, "https://console.cloud.google.com/apis");
  EXPECT_EQ(admob.portfolio(30, false).activationURL, "https://console.cloud.google.com/apis");
  networkFailure.reset();

  const int listedBefore = accountListings;
  AdmobStateStore::write(root.root(), "accounts/pub-1", {}, "USD", "UTC", [] { return 1e15; });
  admob.portfolio(30, false);
  EXPECT_EQ(accountListings, listedBefore + 1);
}

}  // namespace
}  // namespace tw
