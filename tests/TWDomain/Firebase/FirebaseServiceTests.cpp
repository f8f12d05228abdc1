#include <gtest/gtest.h>

#include "TWDomain/Firebase/FirebaseService.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "tests/support/FakeTransport.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::TempFolder;
using testsupport::writeText;

struct FirebaseServiceFixture : ::testing::Test {
  std::shared_ptr<testsupport::FakeTransport> transport = std::make_shared<testsupport::FakeTransport>();
  bool signedIn = true;
  std::optional<std::string> oauthClient;
  double clock = 0;

  FirebaseService service() {
    GoogleEndpoints endpoints = GoogleEndpoints::allAt("https://google.test", false);
    FirebaseService::Deps deps;
    deps.loadUserADCToken = [this] {
      if (!signedIn) throw GoogleCredsError::userAdc("No application default credentials. Run gcloud auth login.");
      return std::string("user-token");
    };
    deps.client = std::make_shared<FirebaseProvisioningClient>(
        transport, [this](double seconds) { clock += seconds; }, endpoints, [this] { return clock; });
    deps.which = [](const std::string& tool) -> std::optional<std::string> {
      if (tool == "flutter") return "/opt/flutter/bin/flutter";
      return std::nullopt;
    };
    deps.checkFlutterfire = [] { return CocoapodsEnv::FlutterfireCheckResult{"missing", {}, {}, "not found", "dart pub global activate flutterfire_cli"}; };
    deps.checkPod = [] { return CocoapodsEnv::PodCheckResult{"missing", {}, {}, {}, {}}; };
    deps.checkXcodeprojGem = [] { return CocoapodsEnv::XcodeprojCheckResult{"ok", "/usr/bin/ruby", {}, {}}; };
    deps.oauthClientPath = [this] { return oauthClient; };
    return FirebaseService(std::move(deps));
  }
};

TEST_F(FirebaseServiceFixture, ListingsTurnSignInAndApiFailuresIntoStatuses) {
  signedIn = false;
  FirebaseService firebase = service();
  const FirebaseProjectsResponse noSignIn = firebase.listProjects();
  EXPECT_EQ(noSignIn.status, FirebaseListStatus::needsReauth);
  EXPECT_EQ(noSignIn.detail, "No application default credentials. Run gcloud auth login.");
  EXPECT_EQ(firebase.listAnalyticsAccounts().status, FirebaseListStatus::needsReauth);
  try {
    firebase.addFirebase("my-project", "us-central");
    FAIL();
  } catch (const FirebaseServiceError& error) {
    EXPECT_EQ(error.httpStatus(), 401);
  }

  signedIn = true;
  transport->pushJSON(200, JSONValue::parse(R"({"results":[{"projectId":"p-one","displayName":"One","projectNumber":"12"}]})"));
  const FirebaseProjectsResponse listed = firebase.listProjects();
  EXPECT_EQ(listed.status, FirebaseListStatus::ok);
  EXPECT_EQ(listed.toJSON().encoded(),
            R"({"detail":null,"projects":[{"displayName":"One","projectID":"p-one","projectNumber":"12","state":null}],"status":"ok"})");
  EXPECT_NE(transport->requests().back().url.find("pageSize=100"), std::string::npos);

  transport->pushJSON(500, JSONValue::parse(R"({"error":{"code":500,"message":"backend down","status":"INTERNAL"}})"));
  EXPECT_EQ(firebase.listProjects().detail, "Firebase Mgmt API 500: backend down");

  transport->pushJSON(403, JSONValue::parse(
                               R"({"error":{"code":403,"message":"Request had Insufficient Authentication Scopes.","status":"PERMISSION_DENIED"}})"));
  const AnalyticsAccountsResponse scopes = firebase.listAnalyticsAccounts();
  EXPECT_EQ(scopes.status, FirebaseListStatus::needsReauth);
  EXPECT_EQ(scopes.detail->rfind("Run this once to add the analytics.readonly scope:\n  gcloud", 0), 0u) << *scopes.detail;
  EXPECT_NE(scopes.detail->find("\nOr skip the GA4 toggle"), std::string::npos);
}

TEST_F(FirebaseServiceFixture, AddFirebaseAlreadyEnabledCreatedAndSlowOperation) {
  FirebaseService firebase = service();
  transport->pushJSON(409, JSONValue::parse(R"({"error":{"code":409,"message":"exists","status":"ALREADY_EXISTS"}})"));
  EXPECT_EQ(firebase.addFirebase("my-project", "us-central").status, AddFirebaseResult::Status::alreadyEnabled);
  EXPECT_EQ(transport->requests().size(), 1u);

  transport->pushJSON(404, JSONValue::parse(R"({"error":{"code":404,"message":"nope"}})"));
  try {
    firebase.addFirebase("my-project", "us-central");
    FAIL();
  } catch (const FirebaseServiceError& error) {
    EXPECT_EQ(error.httpStatus(), 404);
    EXPECT_STREQ(error.what(), "GCP project 'my-project' not found");
  }

  transport->setResponder([](const HTTPRequest& request) -> testsupport::FakeTransport::Answer {
    if (request.url.find(":addFirebase") != std::string::npos) return HTTPResponse{200, R"({"name":"operations/add-1"})", {}};
    return HTTPResponse{200, R"({"name":"operations/add-1","done":false})", {}};
  });
  try {
    firebase.addFirebase("my-project", "us-central");
    FAIL();
  } catch (const FirebaseServiceError& error) {
    EXPECT_EQ(error.httpStatus(), 504);
    EXPECT_STREQ(error.what(), "addFirebase is taking longer than expected — it may still finish; retry the listing in a minute.");
  }
  EXPECT_GE(clock, FirebaseProvisioningClient::pollTimeout);
}

TEST(FirebaseServiceRules, CreateRequestsAndPlatforms) {
  EXPECT_NO_THROW(FirebaseService::validateCreate("my-app-123", "My App", false, std::nullopt));
  for (const auto& [id, analytics, account] :
       std::vector<std::tuple<std::string, bool, std::optional<std::string>>>{{"My-App", false, std::nullopt},
                                                                              {"ab", false, std::nullopt},
                                                                              {"my-app-123", true, std::string("")}}) {
    try {
      FirebaseService::validateCreate(id, "My App", analytics, account);
      ADD_FAILURE() << id;
    } catch (const FirebaseServiceError& error) {
      EXPECT_EQ(error.httpStatus(), 400);
    }
  }
  EXPECT_EQ(FirebaseService::resolvePlatforms({"ios", "android", "ios"}, {"android", "ios"}),
            (std::vector<std::string>{"android", "ios"}));
  try {
    FirebaseService::resolvePlatforms({"ios"}, {"android"});
    FAIL();
  } catch (const FirebaseServiceError& error) {
    EXPECT_STREQ(error.what(), R"(requested platforms not present in project: ["ios"]. Available: ["android"].)");
  }
  EXPECT_THROW(FirebaseService::resolvePlatforms({}, {"android"}), FirebaseServiceError);
}

TEST(FirebaseServiceRules, CloudErrorSummaries) {
  auto error = [](int status, const char* body) { return FirebaseApiError(status, JSONValue::parse(body), "https://x"); };
  EXPECT_EQ(googleCloudErrorSummary(error(429, R"({"error":{"message":"slow down","status":"RESOURCE_EXHAUSTED"}})"))
                .rfind("GCP project quota reached.", 0),
            0u);
  EXPECT_EQ(googleCloudErrorSummary(error(400, R"({"error":{"message":"Quota exceeded"}})")).rfind("GCP project quota", 0), 0u);
  EXPECT_EQ(googleCloudErrorSummary(error(500, R"({"error":{"message":"boom","status":"INTERNAL"}})")), "500 INTERNAL: boom");
  EXPECT_EQ(googleCloudErrorSummary(error(503, R"({"error":{"message":"later"}})")), "503 : later");
  EXPECT_EQ(googleCloudErrorSummary(error(409, R"({"error":{"message":"taken"}})")), "already exists: taken");
}

TEST(FirebaseServiceRules, AppStateFromProjectFiles) {
  TempFolder project;
  EXPECT_EQ(FirebaseService::appState(project.root()), FirebaseStateResponse{});
  writeText(project.root() / "pubspec.yaml", "name: a\ndependencies:\n  firebase_core: ^3.0.0\n");
  writeText(project.root() / "lib/main.dart", "// await Firebase.initializeApp(\n");
  writeText(project.root() / "android/app/build.gradle.kts", "android {}\n");
  writeText(project.root() / "android/app/build.gradle", "  applicationId 'com.example.a'\n");
  writeText(project.root() / "android/app/google-services.json", "{}");
  std::filesystem::create_directories(project.root() / "ios");
  FirebaseStateResponse state = FirebaseService::appState(project.root());
  EXPECT_EQ(state.androidPackage, "com.example.a");
  EXPECT_FALSE(state.hasFirebasePubspecDeps);
  EXPECT_TRUE(state.hasMainDartFirebaseInit);
  EXPECT_TRUE(state.hasAndroidConfig);
  EXPECT_FALSE(state.hasIosConfig);
  EXPECT_EQ(state.platforms, (std::vector<std::string>{"android", "ios"}));
  writeText(project.root() / "pubspec.yaml", "name: a\ndependencies:\n  firebase_core: ^3.0.0\n  firebase_analytics: any\n");
  EXPECT_TRUE(FirebaseService::appState(project.root()).hasFirebasePubspecDeps);
}

}  // namespace
}  // namespace tw
