#include "TWIntegrations/Google/FirebaseProvisioningClient.hpp"

#include <gtest/gtest.h>

#include "GoogleTestSupport.hpp"

namespace tw {
namespace {

using googletest::FakeTransport;
using Client = FirebaseProvisioningClient;

// A monotonic clock that moves only when the sleeper waits.
struct FakeTime {
  double now = 1000;
  std::vector<double> sleeps;
};

class FirebaseTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  FakeTime time;
  Client client{transport,
                [this](double seconds) {
                  time.sleeps.push_back(seconds);
                  time.now += seconds;
                },
                GoogleEndpoints{}, [this] { return time.now; }};
};

TEST(FirebaseValidationTests, ProjectIDsAndDisplayNames) {
  for (const std::string ok : {"abcdef", "a1-b2c", "my-app-123456789012345678901z"}) {
    EXPECT_NO_THROW(Client::validateProjectID(ok)) << ok;
  }
  EXPECT_NO_THROW(Client::validateProjectID("a" + std::string(29, 'b')));
  for (const std::string bad : {"abcde", "abcdef-", "1abcdef", "Abcdef", "abc_def", "abcdef\n", ""}) {
    EXPECT_THROW(Client::validateProjectID(bad), InvalidProjectID) << bad;
  }
  EXPECT_THROW(Client::validateProjectID("a" + std::string(30, 'b')), InvalidProjectID);
  EXPECT_NO_THROW(Client::systemSleeper(0));
  try {
    Client::validateProjectID("x");
  } catch (const InvalidProjectID& error) {
    EXPECT_EQ(error.message(),
              "project id must be 6-30 chars, lowercase letters / digits / hyphens, start with a letter, and not end with a hyphen");
  }

  for (const std::string& ok : std::vector<std::string>{"  My App  ", "Tide", "\tA-1 b\t", std::string(30, 'a')}) {
    EXPECT_NO_THROW(Client::validateDisplayName(ok)) << ok;
  }
  for (const std::string& bad : std::vector<std::string>{"My_App", "Abc", std::string(31, 'a'), "-App", "App\n", "Äpfel"}) {
    EXPECT_THROW(Client::validateDisplayName(bad), InvalidDisplayName) << bad;
  }
}

TEST_F(FirebaseTest, RequestsHaveTheirShapes) {
  for (int i = 0; i < 6; ++i) transport->push(200, R"({"name":"operations/op-1"})");
  EXPECT_EQ(client.createProject("tok", "my-proj", "My Proj"), JSONValue::object({{"name", "operations/op-1"}}));
  client.getProject("tok", "my-proj");
  client.renameProject("tok", "my-proj", "  My Proj ");
  client.enableService("tok", "my-proj", "firebase.googleapis.com");
  client.addFirebase("tok", "my-proj", "us-central");
  client.addGoogleAnalytics("tok", "my-proj", "12345");

  const auto requests = transport->requests();
  ASSERT_EQ(requests.size(), 6u);
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"POST", "https://cloudresourcemanager.googleapis.com/v1/projects", R"({"name":"My Proj","projectId":"my-proj"})"},
      {"GET", "https://cloudresourcemanager.googleapis.com/v1/projects/my-proj", ""},
      {"PUT", "https://cloudresourcemanager.googleapis.com/v1/projects/my-proj", R"({"name":"  My Proj ","projectId":"my-proj"})"},
      {"POST", "https://serviceusage.googleapis.com/v1/projects/my-proj/services/firebase.googleapis.com:enable", "{}"},
      {"POST", "https://firebase.googleapis.com/v1beta1/projects/my-proj:addFirebase", R"({"locationId":"us-central"})"},
      {"POST", "https://firebase.googleapis.com/v1beta1/projects/my-proj:addGoogleAnalytics", R"({"analyticsAccountId":"12345"})"},
  };
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].method, std::get<0>(expected[i]));
    EXPECT_EQ(requests[i].url, std::get<1>(expected[i]));
    EXPECT_EQ(requests[i].body, std::get<2>(expected[i]));
    EXPECT_EQ(googletest::headerValue(requests[i], "Authorization"), "Bearer tok");
    EXPECT_EQ(googletest::headerValue(requests[i], "Content-Type"), "application/json");
    EXPECT_EQ(requests[i].timeout, std::chrono::seconds(15));
  }

  // Invalid ids and names send nothing; an id that could change the path is refused too.
  EXPECT_THROW(client.createProject("tok", "Bad", "n"), InvalidProjectID);
  EXPECT_THROW(client.renameProject("tok", "my-proj", "x_y"), InvalidDisplayName);
  for (const std::string hostile : {"../../v1/other", "my-proj/services/x", "my-proj?x=1", "my-proj#"}) {
    EXPECT_THROW(client.getProject("tok", hostile), InvalidProjectID) << hostile;
    EXPECT_THROW(client.enableService("tok", hostile, "x"), InvalidProjectID) << hostile;
    EXPECT_THROW(client.analyticsPropertyId("tok", hostile), InvalidProjectID) << hostile;
  }
  EXPECT_EQ(transport->requestCount(), 6u);
}

TEST_F(FirebaseTest, ResponsesAndErrors) {
  transport->push(200, "");
  EXPECT_EQ(client.getProject("tok", "my-proj"), JSONValue(JSONValue::Object{}));
  transport->push(200, "[1,2]");
  EXPECT_EQ(client.getProject("tok", "my-proj"), JSONValue(JSONValue::Object{}));

  transport->push(403, R"({"error":{"code":403,"message":"The caller does not have permission","status":"PERMISSION_DENIED"}})");
  try {
    client.getProject("tok", "my-proj");
    FAIL();
  } catch (const FirebaseApiError& error) {
    EXPECT_EQ(error.status(), 403);
    EXPECT_EQ(error.message(), "The caller does not have permission");
    EXPECT_EQ(error.apiStatus(), "PERMISSION_DENIED");
    EXPECT_EQ(error.url(), "https://cloudresourcemanager.googleapis.com/v1/projects/my-proj");
  }
  transport->push(502, "Bad Gateway");
  try {
    client.getProject("tok", "my-proj");
    FAIL();
  } catch (const FirebaseApiError& error) {
    EXPECT_EQ(error.message(), "Bad Gateway");
    EXPECT_EQ(error.apiStatus(), std::nullopt);
  }
  transport->push(400, R"({"code":7})");
  try {
    client.getProject("tok", "my-proj");
    FAIL();
  } catch (const FirebaseApiError& error) {
    EXPECT_EQ(error.message(), R"({"code":7})");
  }

  transport->push(409, R"({"error":{"status":"ALREADY_EXISTS","message":"exists"}})");
  EXPECT_EQ(client.addFirebase("tok", "my-proj", "us"), JSONValue::object({{"alreadyEnabled", true}}));
  transport->push(403, R"({"error":{"message":"no"}})");
  EXPECT_THROW(client.addFirebase("tok", "my-proj", "us"), FirebaseApiError);

  transport->pushError(HTTPTransportError::Code::cannotFindHost);
  EXPECT_THROW(client.getProject("tok", "my-proj"), HTTPTransportError);
}

TEST_F(FirebaseTest, PollingUntilDoneOrTimeout) {
  transport->push(200, R"({"name":"operations/x"})");
  transport->push(200, R"({"done":"true"})");
  transport->push(200, R"({"done":1,"response":{"projectId":"p"}})");
  const JSONValue done = client.pollOperation("tok", "//operations/x", client.firebaseBase(), 2, 90);
  EXPECT_EQ(done, JSONValue::object({{"done", 1}, {"response", JSONValue::object({{"projectId", "p"}})}}));
  EXPECT_EQ(transport->request(0).url, "https://firebase.googleapis.com/v1beta1/operations/x");
  EXPECT_EQ(time.sleeps, (std::vector<double>{2, 2}));

  transport->setResponder([](const HTTPRequest&) -> FakeTransport::Answer {
    return HTTPResponse{200, R"({"name":"operations/slow","done":false})", {}};
  });
  const std::size_t before = transport->requestCount();
  try {
    client.pollOperation("tok", "operations/slow", client.serviceUsageBase(), 2, 90);
    FAIL();
  } catch (const OperationTimeout& error) {
    EXPECT_EQ(error.message(), "operation operations/slow did not complete within 90s");
  }
  EXPECT_EQ(transport->requestCount() - before, 46u);
  try {
    client.pollOperation("tok", "op", client.serviceUsageBase(), 2, 2.9);
    FAIL();
  } catch (const OperationTimeout& error) {
    EXPECT_EQ(error.message(), "operation op did not complete within 2s");
  }

  EXPECT_TRUE(isOperationDone(JSONValue::object({{"done", true}})));
  EXPECT_TRUE(isOperationDone(JSONValue::object({{"done", 2.5}})));
  EXPECT_FALSE(isOperationDone(JSONValue::object({{"done", 0}})));
  EXPECT_FALSE(isOperationDone(JSONValue::object({{"done", "true"}})));
  EXPECT_FALSE(isOperationDone(JSONValue::object({})));
}

TEST_F(FirebaseTest, Lists) {
  transport->push(200, R"({"results":[
      {"projectId":"p-one","displayName":"One","projectNumber":"111","state":"ACTIVE"},
      {"projectId":"p-two","projectNumber":123},
      {"projectId":""},
      {"displayName":"no id"}]})");
  EXPECT_EQ(client.listFirebaseProjects("tok", 100),
            (std::vector<Client::FirebaseProject>{{"p-one", "One", "111", "ACTIVE"}, {"p-two", "p-two", "123", std::nullopt}}));
  EXPECT_EQ(transport->request(0).url, "https://firebase.googleapis.com/v1beta1/projects?pageSize=100");

  transport->push(200, R"({"projects":[{"projectId":"g1","name":"G One","lifecycleState":"ACTIVE","state":"X"},
                                      {"projectId":"g2","name":"","state":"DELETE_REQUESTED"}]})");
  EXPECT_EQ(client.listGcpProjects("tok", 50),
            (std::vector<Client::GcpProject>{{"g1", "G One", std::nullopt, "ACTIVE"}, {"g2", "g2", std::nullopt, "DELETE_REQUESTED"}}));
  EXPECT_EQ(transport->request(1).url, "https://cloudresourcemanager.googleapis.com/v1/projects?pageSize=50");

  transport->push(200, R"({"accounts":[{"name":"accounts/123","displayName":"Main","regionCode":"DE"},
                                      {"name":"properties/9"},{"name":"accounts/"},{"name":"accounts/77"}]})");
  EXPECT_EQ(client.listAnalyticsAccounts("tok"),
            (std::vector<Client::AnalyticsAccount>{{"123", "Main", "DE"}, {"77", "77", std::nullopt}}));
  EXPECT_EQ(transport->request(2).url, "https://analyticsadmin.googleapis.com/v1beta/accounts?pageSize=200");

  // A list with a non-object element reads as empty.
  transport->push(200, R"({"results":[{"projectId":"p-one"},"x"]})");
  EXPECT_TRUE(client.listFirebaseProjects("tok", 100).empty());
}

TEST_F(FirebaseTest, AnalyticsPropertyLink) {
  transport->push(200, R"({"analyticsProperty":{"id":"properties/4711","displayName":"P"}})");
  EXPECT_EQ(client.analyticsPropertyId("tok", "my-proj"), "properties/4711");
  const auto request = transport->request(0);
  EXPECT_EQ(request.url, "https://firebase.googleapis.com/v1beta1/projects/my-proj/analyticsDetails");
  EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer tok"}}));
  EXPECT_EQ(request.timeout, std::chrono::seconds(10));

  transport->push(200, R"({"analyticsProperty":{"id":"  "}})");
  EXPECT_EQ(client.analyticsPropertyId("tok", "my-proj"), std::nullopt);
  transport->push(404, R"({"error":{"message":"not found"}})");
  EXPECT_EQ(client.analyticsPropertyId("tok", "my-proj"), std::nullopt);
  transport->push(500, "oops");
  EXPECT_THROW(client.analyticsPropertyId("tok", "my-proj"), FirebaseApiError);
}

}  // namespace
}  // namespace tw
