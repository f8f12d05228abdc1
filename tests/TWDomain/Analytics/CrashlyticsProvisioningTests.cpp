#include <gtest/gtest.h>

#include <stdexcept>

#include "TWDomain/Analytics/CrashStateStore.hpp"
#include "TWDomain/Analytics/CrashlyticsProvisioning.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::TempFolder;
using testsupport::writeText;

std::string googleServiceInfoPlist(const std::string& projectId) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>PROJECT_ID</key><string>" +
         projectId + "</string></dict></plist>\n";
}

TEST(FirebaseProjectDiscovery, SourcesInOrderAndImplausibleIdsSkipped) {
  TempFolder project;
  EXPECT_EQ(discoverFirebaseProjectId(project.root()), std::nullopt);
  writeText(project.root() / "android/app/google-services.json", R"({"project_info":{"project_id":"from-gradle"}})");
  writeText(project.root() / ".firebaserc", R"({"projects":{"default":" padded"}})");
  EXPECT_EQ(discoverFirebaseProjectId(project.root()), "from-gradle");
  writeText(project.root() / ".firebaserc", R"({"projects":{"default":"from-rc"}})");
  EXPECT_EQ(discoverFirebaseProjectId(project.root()), "from-rc");
  writeText(project.root() / ".firebaserc", R"({"projects":{"default":")" + std::string(65, 'a') + R"("}})");
  EXPECT_EQ(discoverFirebaseProjectId(project.root()), "from-gradle");
}

TEST(FirebaseProjectDiscovery, IosWalkIgnoresLinksAndOtherNames) {
  TempFolder project;
  TempFolder packageCache;
  // Flutter's ios/.symlinks lead into the package cache, whose example apps carry other projects.
  writeText(packageCache.root() / "plugin/example/ios/Runner/GoogleService-Info.plist", googleServiceInfoPlist("someone-else"));
  std::filesystem::create_directories(project.root() / "ios/.symlinks/plugins");
  std::filesystem::create_directory_symlink(packageCache.root() / "plugin", project.root() / "ios/.symlinks/plugins/p");
  writeText(project.root() / "ios/Runner/GoogleService-Info copy.plist", googleServiceInfoPlist("copy-project"));
  EXPECT_EQ(discoverFirebaseProjectId(project.root()), std::nullopt);

  writeText(project.root() / "ios/Runner/GoogleService-Info.plist", googleServiceInfoPlist("ios-project"));
  EXPECT_EQ(discoverFirebaseProjectId(project.root()), "ios-project");
}

struct CrashProvisioningFixture : ::testing::Test {
  TempFolder project;
  TempFolder runtime;
  int tokenCalls = 0;
  int bootstrapCalls = 0;
  int listCalls = 0;
  bool datasetPresent = true;
  bool listingFails = false;
  std::vector<std::string> tables;

  CrashProvisioningFixture() {
    writeText(project.root() / ".firebaserc", R"({"projects":{"default":"proj-123"}})");
    writeText(project.root() / "android/app/build.gradle", "android {\n  defaultConfig {\n    applicationId \"com.example.shop\"\n  }\n}\n");
  }

  CrashlyticsProvisioning::Deps deps() {
    CrashlyticsProvisioning::Deps deps;
    deps.loadUserADCToken = [this] {
      ++tokenCalls;
      return std::string("user-token");
    };
    deps.bootstrap = [this](const std::string& projectId, const std::string& email, const std::string& token) {
      EXPECT_EQ(projectId, "proj-123");
      EXPECT_EQ(email, "sa@x");
      EXPECT_EQ(token, "user-token");
      ++bootstrapCalls;
    };
    deps.datasetExists = [this](const std::string&, const std::string& dataset) {
      EXPECT_EQ(dataset, "firebase_crashlytics");
      return datasetPresent;
    };
    deps.listDatasetTables = [this](const std::string&, const std::string&) {
      ++listCalls;
      if (listingFails) throw std::runtime_error("HTTP 500");
      return tables;
    };
    return deps;
  }

  CrashProvisionResult provision(double now = 1000) {
    return CrashlyticsProvisioning::provision("shop", project.root(), runtime.root(), "sa@x", deps(), now);
  }
};

TEST_F(CrashProvisioningFixture, AndroidOnlyAppIsProvisionedOnceThenAnsweredFromTheFile) {
  tables = {"com_example_shop_ANDROID", "other_IOS"};
  const CrashProvisionResult first = provision();
  EXPECT_EQ(first.status, CrashProvisionResult::Status::ok);
  EXPECT_EQ(first.androidBundleId, "com.example.shop");
  EXPECT_TRUE(first.hasAndroidDataset);
  EXPECT_FALSE(first.hasIosDataset);
  auto entry = CrashStateStore::read(runtime.root(), "shop");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->hasAndroidDataset, true);

  const CrashProvisionResult second = provision();
  EXPECT_EQ(second, first);
  EXPECT_EQ(tokenCalls, 1);
  EXPECT_EQ(listCalls, 1);
}

TEST_F(CrashProvisioningFixture, MissingDatasetAndMissingTablesCarryTheConsoleLink) {
  datasetPresent = false;
  CrashProvisionResult result = provision();
  EXPECT_EQ(result.status, CrashProvisionResult::Status::needsCrashlyticsExport);
  EXPECT_EQ(result.consoleIntegrationsURL, "https://console.firebase.google.com/project/proj-123/integrations");
  EXPECT_NE(result.detail->find("'proj-123'"), std::string::npos);

  datasetPresent = true;
  result = provision();
  EXPECT_EQ(result.status, CrashProvisionResult::Status::awaitingFirstEvent);
  EXPECT_TRUE(result.consoleIntegrationsURL);
  EXPECT_EQ(CrashStateStore::read(runtime.root(), "shop"), std::nullopt);
  provision();
  EXPECT_EQ(bootstrapCalls, 3);
}

TEST_F(CrashProvisioningFixture, IncompleteEntryIsRecheckedOnlyAfterSixHoursAndRestampedOnFailure) {
  const CrashStateEntry entry{"proj-123", "com.example.shop", std::nullopt, false, std::nullopt, std::nullopt};
  CrashStateStore::write(runtime.root(), "shop", entry, [] { return 1000.0; });

  EXPECT_EQ(provision(1000 + 21600).status, CrashProvisionResult::Status::ok);
  EXPECT_EQ(listCalls, 0);
  listingFails = true;
  EXPECT_EQ(provision(1000 + 21601).status, CrashProvisionResult::Status::ok);
  EXPECT_EQ(listCalls, 1);
  EXPECT_EQ(CrashStateStore::read(runtime.root(), "shop")->provisionedAt, 1000 + 21601);
  listingFails = false;
  tables = {"com_example_shop_ANDROID"};
  EXPECT_TRUE(provision(1000 + 2 * 21601).hasAndroidDataset);
  EXPECT_EQ(tokenCalls, 0);

  // A stamp from the future does not put the recheck off for ever.
  CrashStateStore::write(runtime.root(), "shop", entry, [] { return 1e15; });
  const int listedBefore = listCalls;
  provision(5000);
  EXPECT_EQ(listCalls, listedBefore + 1);
}

TEST_F(CrashProvisioningFixture, NoProjectAndFailuresBecomeStatuses) {
  TempFolder bare;
  const CrashProvisionResult none = CrashlyticsProvisioning::provision("bare", bare.root(), runtime.root(), "sa@x", deps(), 1);
  EXPECT_EQ(none.status, CrashProvisionResult::Status::error);
  EXPECT_EQ(none.detail, "No Firebase project found in .firebaserc / google-services.json / GoogleService-Info.plist");

  listingFails = true;
  const CrashProvisionResult failed = provision();
  EXPECT_EQ(failed.status, CrashProvisionResult::Status::error);
  EXPECT_EQ(failed.detail, "BigQuery list tables: HTTP 500");
  EXPECT_EQ(failed.androidBundleId, std::nullopt);
  EXPECT_EQ(failed.firebaseProjectId, "proj-123");
}

TEST(CrashStateFile, WrongTypesMakeTheFileUnreadableAndTheNextWriteReplacesIt) {
  TempFolder runtime;
  writeText(runtime.root() / CrashStateStore::fileName,
            R"({"a":{"firebase_project_id":"p","extra":1},"b":{"has_ios_dataset":"yes"}})");
  EXPECT_EQ(CrashStateStore::read(runtime.root(), "a"), std::nullopt);
  CrashStateStore::write(runtime.root(), "c", CrashStateEntry{"p", std::nullopt, std::nullopt, true, std::nullopt, std::nullopt},
                         [] { return 5.5; });
  const std::string text = testsupport::readText(runtime.root() / CrashStateStore::fileName);
  EXPECT_EQ(text.find("\"a\""), std::string::npos);
  EXPECT_EQ(text.find("null"), std::string::npos);
  EXPECT_EQ(CrashStateStore::read(runtime.root(), "c")->provisionedAt, 5.5);
}

}  // namespace
}  // namespace tw
