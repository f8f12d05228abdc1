#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Analytics/DauProvisioning.hpp"
#include "TWDomain/Analytics/DauStateStore.hpp"
#include "TWIntegrations/Google/GcpBootstrapClient.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::readText;
using testsupport::TempFolder;
using testsupport::writeText;

TEST(DauStateStoreFile, MissingWrongTypedAndSortedFiles) {
  TempFolder runtime;
  EXPECT_EQ(DauStateStore::read(runtime.root() / "sub", "a"), std::nullopt);
  DauStateStore::write(runtime.root() / "sub", "b", {"proj", "123", std::nullopt}, [] { return 5.5; });
  EXPECT_EQ(DauStateStore::read(runtime.root() / "sub", "b"), (DauStateEntry{"proj", "123", 5.5}));

  // A member of the wrong type makes the whole file unreadable; the next write keeps only its entry.
  writeText(runtime.root() / "dau-state.json",
            R"({"a":{"ga4_property_id":7},"b":{"firebase_project_id":"p","extra":1},"c":{}})");
  EXPECT_EQ(DauStateStore::read(runtime.root(), "b"), std::nullopt);
  DauStateStore::write(runtime.root(), "z", {std::nullopt, "9", std::nullopt}, [] { return 1.0; });
  DauStateStore::write(runtime.root(), "m", {"p", std::nullopt, std::nullopt}, [] { return 2.0; });
  const std::string text = readText(runtime.root() / "dau-state.json");
  EXPECT_EQ(text.find("null"), std::string::npos);
  EXPECT_LT(text.find("\"m\""), text.find("\"z\""));
  EXPECT_EQ(DauStateStore::read(runtime.root(), "a"), std::nullopt);
  EXPECT_EQ(DauStateStore::read(runtime.root(), "z"), (DauStateEntry{std::nullopt, "9", 1.0}));
}

TEST(DauStateStoreFile, ConcurrentWritesForTwoAppsKeepBoth) {
  TempFolder runtime;
  for (int round = 0; round < 10; ++round) {
    std::jthread first([&] { DauStateStore::write(runtime.root(), "one" + std::to_string(round), {}, [] { return 1.0; }); });
    std::jthread second([&] { DauStateStore::write(runtime.root(), "two" + std::to_string(round), {}, [] { return 1.0; }); });
  }
  for (int round = 0; round < 10; ++round) {
    EXPECT_TRUE(DauStateStore::read(runtime.root(), "one" + std::to_string(round)));
    EXPECT_TRUE(DauStateStore::read(runtime.root(), "two" + std::to_string(round)));
  }
}

struct DauProvisioningFixture : ::testing::Test {
  TempFolder project;
  TempFolder runtime;
  std::vector<std::string> calls;
  std::optional<std::string> property = std::string("4242");
  std::function<void()> tokenFailure;
  std::function<void()> grantFailure;

  DauProvisioningFixture() { writeText(project.root() / ".firebaserc", R"({"projects":{"default":"proj-1"}})"); }

  DauProvisionResult run() {
    DauProvisioning::Deps deps;
    deps.loadUserADCToken = [this] {
      calls.push_back("token");
      if (tokenFailure) tokenFailure();
      return std::string("user-token");
    };
    deps.bootstrap = [this](const std::string& projectId, const std::string& email, const std::string& token) {
      calls.push_back("bootstrap " + projectId + " " + email + " " + token);
    };
    deps.lookupGA4PropertyID = [this](const std::string& projectId, const std::string&) {
      calls.push_back("lookup " + projectId);
      return property;
    };
    deps.grantSAViewer = [this](const std::string& propertyId, const std::string&, const std::string&) {
      calls.push_back("grant " + propertyId);
      if (grantFailure) grantFailure();
    };
    return DauProvisioning::provision("app", project.root(), runtime.root(), "sa@x", deps);
  }
};

TEST_F(DauProvisioningFixture, ProvisionsOnceThenAnswersFromTheFileUntilTheProjectMoves) {
  const DauProvisionResult first = run();
  EXPECT_EQ(first, (DauProvisionResult{DauProvisionResult::Status::ok, "proj-1", "4242", std::nullopt}));
  EXPECT_EQ(calls, (std::vector<std::string>{"token", "bootstrap proj-1 sa@x user-token", "lookup proj-1", "grant 4242"}));
  calls.clear();
  EXPECT_EQ(run(), first);
  EXPECT_TRUE(calls.empty());

  writeText(project.root() / ".firebaserc", R"({"projects":{"default":"proj-2"}})");
  property = "777";
  EXPECT_EQ(run().ga4PropertyId, "777");
  EXPECT_EQ(DauStateStore::read(runtime.root(), "app")->firebaseProjectId, "proj-2");
}

TEST_F(DauProvisioningFixture, EntryWithoutProjectAnswersWhileNoProjectIsDiscovered) {
  std::filesystem::remove(project.root() / ".firebaserc");
  DauStateStore::write(runtime.root(), "app", {std::nullopt, "55", std::nullopt}, [] { return 1.0; });
  EXPECT_EQ(run(), (DauProvisionResult{DauProvisionResult::Status::ok, std::nullopt, "55", std::nullopt}));
  EXPECT_TRUE(calls.empty());
  writeText(project.root() / ".firebaserc", R"({"projects":{"default":"proj-1"}})");
  EXPECT_EQ(run().firebaseProjectId, "proj-1");
  EXPECT_FALSE(calls.empty());
}

TEST_F(DauProvisioningFixture, FailuresBecomeStatusesAndWriteNothing) {
  using Status = DauProvisionResult::Status;
  std::filesystem::remove(project.root() / ".firebaserc");
  DauProvisionResult result = run();
  EXPECT_EQ(result.status, Status::needsFirebaseAnalytics);
  EXPECT_EQ(result.detail, "No Firebase project found in .firebaserc / google-services.json / GoogleService-Info.plist");
  writeText(project.root() / ".firebaserc", R"({"projects":{"default":"proj-1"}})");

  tokenFailure = [] { throw GoogleCredsError::userAdc("run gcloud auth application-default login"); };
  EXPECT_EQ(run(), (DauProvisionResult{Status::needsReauth, std::nullopt, std::nullopt,
                                       "run gcloud auth application-default login"}));
  tokenFailure = nullptr;

  property = "";
  result = run();
  EXPECT_EQ(result.status, Status::needsFirebaseAnalytics);
  EXPECT_EQ(result.firebaseProjectId, "proj-1");
  EXPECT_EQ(result.detail,
            "Firebase project 'proj-1' has no linked GA4 property — Firebase Analytics may not be enabled.");
  property = "4242";

  grantFailure = [] { throw GrantPermissionError("You are not an administrator of property 4242"); };
  EXPECT_EQ(run(), (DauProvisionResult{Status::error, "proj-1", "4242", "You are not an administrator of property 4242"}));
  grantFailure = [] { throw std::runtime_error("HTTP 500"); };
  EXPECT_EQ(run(), (DauProvisionResult{Status::error, "proj-1", std::nullopt, "GA Admin API: HTTP 500"}));
  EXPECT_EQ(DauStateStore::read(runtime.root(), "app"), std::nullopt);
}

TEST_F(DauProvisioningFixture, UnwritableLinkFileStillAnswersOk) {
  std::filesystem::create_directories(runtime.root() / "dau-state.json/blocked");
  EXPECT_EQ(run().status, DauProvisionResult::Status::ok);
  calls.clear();
  EXPECT_EQ(run().status, DauProvisionResult::Status::ok);
  EXPECT_FALSE(calls.empty());  // provisioned again
}

}  // namespace
}  // namespace tw
