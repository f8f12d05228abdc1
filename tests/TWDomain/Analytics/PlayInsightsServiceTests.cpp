#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>

#include "TWDomain/Analytics/PlayInsightsService.hpp"
#include "TWDomain/Analytics/PlayInsightsStateStore.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::readText;
using testsupport::TempFolder;
using testsupport::writeText;

std::string utf16Report(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char character : text) {
    bytes += character;
    bytes += '\0';
  }
  return bytes;
}

std::string installsReport(const std::string& package, const std::vector<std::pair<std::string, int>>& days) {
  std::string text = "Date,Package Name,Daily Device Installs,Daily Device Uninstalls,Active Device Installs\n";
  for (const auto& [day, installs] : days) text += day + "," + package + "," + std::to_string(installs) + ",0,1000\n";
  return utf16Report(text);
}

TEST(PlayInsightsMonths, WindowCoversEveryMonthFromItsFirstDay) {
  EXPECT_EQ(PlayInsightsService::reportMonths({2024, 3, 15}, 30), (std::vector<std::string>{"202402", "202403"}));
  EXPECT_EQ(PlayInsightsService::reportMonths({2024, 3, 31}, 30), (std::vector<std::string>{"202403"}));
  EXPECT_EQ(PlayInsightsService::reportMonths({2024, 3, 1}, 90),
            (std::vector<std::string>{"202312", "202401", "202402", "202403"}));
}

TEST(PlayInsightsMonths, DailyInstallFigures) {
  auto points = [](std::vector<std::pair<std::string, std::int64_t>> nets) {
    std::vector<InstallsPoint> series;
    for (const auto& [day, net] : nets) series.push_back({day, net, 0, 0});
    return series;
  };
  PlayInsightsAppSummary summary = PlayInsightsService::installsSummary(points({{"2024-03-09", 100}, {"2024-03-10", 120}}));
  EXPECT_EQ(summary.installsTodayPct, 20.0);
  EXPECT_EQ(summary.netInstalls7d, std::nullopt);  // days missing from the week
  EXPECT_EQ(PlayInsightsService::installsSummary(points({{"2024-03-09", -50}, {"2024-03-10", 25}})).installsTodayPct, 150.0);
  EXPECT_EQ(PlayInsightsService::installsSummary(points({{"2024-03-09", 0}, {"2024-03-10", 25}})).installsTodayPct,
            std::nullopt);
  std::vector<std::pair<std::string, std::int64_t>> week;
  for (int day = 4; day <= 10; ++day) week.push_back({"2024-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day), day});
  summary = PlayInsightsService::installsSummary(points(week));
  EXPECT_EQ(summary.netInstalls7d, 49);
  EXPECT_EQ(summary.installsToday, 10);
  EXPECT_EQ(PlayInsightsService::installsSummary(points({{"March 10", 1}})).installsToday, std::nullopt);
}

struct PlayInsightsFixture : ::testing::Test {
  TempFolder runtime;
  std::mutex mutex;
  std::map<std::string, std::string> files;  // "<kind>/<package>/<month>" -> bytes
  std::map<std::string, PlayInsightsClientError> failures;
  std::vector<PlayInsightsService::ScannedApp> apps;
  std::vector<std::string> fetched;
  bool tokenFails = false;

  PlayInsightsFixture() { PlayInsightsStateStore::write(runtime.root(), "gs://pubsite_prod_1234567890", "1234567890", 1.0); }

  PlayInsightsService service() {
    PlayInsightsService::Deps deps;
    deps.runtimeDir = runtime.root();
    deps.loadPlaySA = [this] {
      if (tokenFails) throw GoogleCredsError::saConfig("SA JSON not found: None");
      return std::string("tok");
    };
    deps.fetchCsvBytesCached = [this](const std::string& token, const PlayInsightsCsvCache::Key& key) {
      EXPECT_EQ(token, "tok");
      const std::string name = toString(key.category) + "/" + key.packageName + "/" + key.yyyymm;
      std::lock_guard lock(mutex);
      fetched.push_back(name);
      if (auto failure = failures.find(name); failure != failures.end()) throw failure->second;
      auto file = files.find(name);
      return file == files.end() ? std::nullopt : std::optional(file->second);
    };
    deps.readApplicationId = [](const std::filesystem::path& folder) -> std::optional<std::string> {
      if (folder.filename() == "no-android") return std::nullopt;
      return "com." + folder.filename().string();
    };
    deps.scan = [this] {
      std::vector<std::pair<std::string, std::filesystem::path>> folders;
      for (const auto& app : apps) folders.push_back({app.appId, "/p/" + app.appId});
      return std::make_pair(apps, folders);
    };
    deps.today = [] { return CivilDay{2024, 3, 15}; };
    deps.now = [] { return 99.5; };
    return PlayInsightsService(std::move(deps));
  }
};

TEST_F(PlayInsightsFixture, AppViewReadsEveryKindAndMonthInOrder) {
  files["installs/com.a/202403"] = installsReport("com.a", {{"2024-03-13", 5}, {"2024-03-14", 7}});
  const PlayInsightsAppResponse response = service().app("a", "/p/a", 30);
  EXPECT_EQ(response.status, PlayInsightsStatus::ok);
  EXPECT_EQ(response.asOf, "2024-03-14");
  EXPECT_EQ(response.packageName, "com.a");
  EXPECT_EQ(response.audience->installedAudience, 1000);
  EXPECT_EQ(fetched, (std::vector<std::string>{"installs/com.a/202402", "installs/com.a/202403", "ratings/com.a/202402",
                                               "ratings/com.a/202403", "acquisitions/com.a/202402",
                                               "acquisitions/com.a/202403"}));
  const JSONValue json = response.toJSON();
  EXPECT_TRUE(json["detail"]->isNull());
  EXPECT_EQ((*json["audience"])["installsWindow"]->intValue(), 12);
}

TEST_F(PlayInsightsFixture, AppViewStatuses) {
  using Kind = PlayInsightsClientError::Kind;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* folder;
    PlayInsightsStatus status;
    std::optional<std::string> detail;
  };
  const std::vector<Case> cases{
      {"no file at all", [] {}, "/p/a", PlayInsightsStatus::noData, std::nullopt},
      {"no android id", [] {}, "/p/no-android", PlayInsightsStatus::noData, std::nullopt},
      {"token refused", [this] { tokenFails = true; }, "/p/a", PlayInsightsStatus::error, "SA JSON not found: None"},
      {"ratings forbidden after installs were read",
       [this] {
         files["installs/com.a/202403"] = installsReport("com.a", {{"2024-03-14", 7}});
         failures.emplace("ratings/com.a/202403", PlayInsightsClientError(Kind::permission, "HTTP 403"));
       },
       "/p/a", PlayInsightsStatus::needsPermission, "HTTP 403"},
      {"acquisitions transient",
       [this] { failures.emplace("acquisitions/com.a/202402", PlayInsightsClientError(Kind::transient, "HTTP 503")); },
       "/p/a", PlayInsightsStatus::error, "acquisitions: HTTP 503"},
      {"oversized report",
       [this] { files["installs/com.a/202402"] = std::string(PlayInsightsService::maxReportBytes + 1, 'x'); }, "/p/a",
       PlayInsightsStatus::error, "installs: report file 202402 is larger than 32 MiB"},
      {"link of another schema",
       [this] { writeText(runtime.root() / "play-insights-state.json", R"({"schema_version":2,"bucket_uri":"gs://x"})"); },
       "/p/a", PlayInsightsStatus::needsProvisioning, std::nullopt},
      {"link without address",
       [this] { writeText(runtime.root() / "play-insights-state.json", R"({"schema_version":1,"bucket_uri":null})"); },
       "/p/a", PlayInsightsStatus::needsProvisioning, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files.clear();
    failures.clear();
    tokenFails = false;
    PlayInsightsStateStore::write(runtime.root(), "gs://pubsite_prod_1234567890", "1234567890", 1.0);
    c.arrange();
    const PlayInsightsAppResponse response = service().app("a", c.folder, 30);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.detail, c.detail);
    EXPECT_FALSE(response.audience);
  }
}

TEST_F(PlayInsightsFixture, PortfolioTotalsInScanOrderAndPermissionDecides) {
  apps = {{"a", "A", "com.a"}, {"skip", "S", std::nullopt}, {"b", "B", "com.b"}, {"c", "C", "com.c"}};
  files["installs/com.a/202403"] = installsReport("com.a", {{"2024-03-14", 7}});
  files["installs/com.b/202403"] = installsReport("com.b", {{"2024-03-15", 3}});
  files["ratings/com.a/202403"] = utf16Report(
      "Date,Package Name,Daily Average Rating,Total Average Rating\n2024-03-14,com.a,4.5,4.5\n");
  PlayInsightsPortfolioResponse response = service().portfolio();
  EXPECT_EQ(response.status, PlayInsightsStatus::ok);
  ASSERT_EQ(response.perApp.size(), 2u);
  EXPECT_EQ(response.perApp[0].appID, "a");
  EXPECT_EQ(response.perApp[1].appName, "B");
  EXPECT_EQ(response.asOf, "2024-03-15");
  EXPECT_EQ(response.totalInstalledAudience, 2000);
  EXPECT_EQ(response.netInstalls7d, std::nullopt);
  EXPECT_EQ(response.averageAppRating, 4.5);
  for (const std::string& name : fetched) EXPECT_EQ(name.find("skip"), std::string::npos);

  failures.emplace("installs/com.c/202402", PlayInsightsClientError(PlayInsightsClientError::Kind::permission, "no"));
  testsupport::LogCapture log;
  response = service().portfolio();
  EXPECT_EQ(response, (PlayInsightsPortfolioResponse{PlayInsightsStatus::needsPermission, std::nullopt, 0, std::nullopt,
                                                     std::nullopt, {}, "no"}));
  EXPECT_NE(log.text().find("play-insights permission error on c"), std::string::npos);

  files.clear();
  failures.clear();
  response = service().portfolio();
  EXPECT_EQ(response.status, PlayInsightsStatus::noData);
  EXPECT_EQ(response.netInstalls7d, 0);
  std::filesystem::remove(runtime.root() / "play-insights-state.json");
  EXPECT_EQ(service().portfolio().status, PlayInsightsStatus::needsProvisioning);
}

TEST_F(PlayInsightsFixture, ProvisionChecksFormCredentialsAndListingBeforeSaving) {
  using Status = PlayInsightsValidationResult::Status;
  std::filesystem::remove(runtime.root() / "play-insights-state.json");
  std::optional<PlayInsightsClientError> listingFailure;
  bool credsFail = false;
  PlayInsightsProvisioning::Deps deps;
  deps.loadCreds = [&] {
    if (credsFail) throw GoogleCredsError::saConfig("SA JSON not found: None");
    return std::string("tok");
  };
  deps.listCsvs = [&](const std::string&, const std::string&, PlayInsightsCategory category, const std::string& package,
                      const std::string& month) {
    EXPECT_EQ(category, PlayInsightsCategory::installs);
    EXPECT_EQ(package + month, "probe202403");
    if (listingFailure) throw *listingFailure;
    return std::vector<std::string>{};
  };
  deps.currentYYYYMM = [] { return std::string("202403"); };
  PlayInsightsService insights = service();

  for (const std::string bad : {"gs://pubsite_prod_123456789", "gs://pubsite_prod_12345678901234567890123456",
                                "gs://pubsite_prod_1234567890/", "gs://pubsite_dev_1234567890", "https://x"}) {
    const PlayInsightsProvisionResponse response = insights.provision(bad, deps);
    EXPECT_EQ(response.status, Status::badUri) << bad;
    EXPECT_EQ(response.developerAccountId, std::nullopt);
  }
  credsFail = true;
  EXPECT_EQ(insights.provision("gs://pubsite_prod_1234567890", deps).detail, "SA JSON not found: None");
  credsFail = false;
  listingFailure = PlayInsightsClientError(PlayInsightsClientError::Kind::permission, "HTTP 403: forbidden");
  const PlayInsightsProvisionResponse refused = insights.provision("gs://pubsite_prod_rev_1234567890123456789012345", deps);
  EXPECT_EQ(refused.status, Status::needsPermission);
  EXPECT_EQ(refused.developerAccountId, "1234567890123456789012345");
  EXPECT_FALSE(std::filesystem::exists(runtime.root() / "play-insights-state.json"));

  listingFailure.reset();
  const PlayInsightsProvisionResponse linked = insights.provision("  gs://pubsite_prod_1234567890 ", deps);
  EXPECT_EQ(linked, (PlayInsightsProvisionResponse{Status::ok, "  gs://pubsite_prod_1234567890 ", "1234567890", std::nullopt}));
  EXPECT_EQ(readText(runtime.root() / "play-insights-state.json"),
            "{\n  \"bucket_uri\" : \"  gs://pubsite_prod_1234567890 \",\n  \"developer_account_id\" : \"1234567890\",\n"
            "  \"last_validated_at\" : 99.5,\n  \"schema_version\" : 1\n}");

  EXPECT_THROW(PlayInsightsProvisioning::persistValidated({Status::ok, "gs://x", "", std::nullopt}, runtime.root(),
                                                          [] { return 1.0; }),
               PlayInsightsProvisioning::PersistPreconditionError);
  std::filesystem::remove(runtime.root() / "play-insights-state.json");
  std::filesystem::create_directories(runtime.root() / "play-insights-state.json/blocked");
  EXPECT_EQ(insights.provision("gs://pubsite_prod_1234567890", deps).detail.value_or("").rfind(
                "Bucket validated, but saving it failed: ", 0),
            0u);
}

}  // namespace
}  // namespace tw
