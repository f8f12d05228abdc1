#include "TWIntegrations/Google/GcpBootstrapClient.hpp"

#include <gtest/gtest.h>

#include "GoogleTestSupport.hpp"

namespace tw {
namespace {

using googletest::FakeTransport;

class GcpBootstrapTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  double now = 500;
  std::vector<double> sleeps;
  std::vector<double> jitters = {0.2, 0.8, 0.5, 0.1};
  std::size_t nextJitter = 0;
  GcpBootstrapClient client{transport,
                            [this](double seconds) {
                              sleeps.push_back(seconds);
                              now += seconds;
                            },
                            [this] { return jitters.at(nextJitter++ % jitters.size()); }, GoogleEndpoints{},
                            [this] { return now; }};

  BootstrapError bootstrapError(const std::function<void()>& action) {
    try {
      action();
    } catch (const BootstrapError& error) {
      return error;
    }
    ADD_FAILURE() << "no BootstrapError";
    return BootstrapError("", std::nullopt);
  }

  static constexpr const char* readURL = "https://cloudresourcemanager.googleapis.com/v1/projects/my-proj:getIamPolicy";
  static constexpr const char* writeURL = "https://cloudresourcemanager.googleapis.com/v1/projects/my-proj:setIamPolicy";
  const std::string member = "serviceAccount:reader@my-proj.iam.gserviceaccount.com";

  void grant() { client.grantProjectRoles("my-proj", "reader@my-proj.iam.gserviceaccount.com", GcpBootstrapClient::serviceAccountRoles(), "tok"); }
};

TEST_F(GcpBootstrapTest, BatchEnableDoneAtOnceOrPolled) {
  transport->push(200, R"({"name":"operations/acf.1","done":true,"response":{}})");
  client.enableServices("my-proj", "tok");
  ASSERT_EQ(transport->requestCount(), 1u);
  const auto request = transport->request(0);
  EXPECT_EQ(request.url, "https://serviceusage.googleapis.com/v1/projects/my-proj/services:batchEnable");
  EXPECT_EQ(request.body,
            R"({"serviceIds":["analyticsdata.googleapis.com","analyticsadmin.googleapis.com","firebase.googleapis.com","bigquery.googleapis.com"]})");
  EXPECT_EQ(googletest::headerValue(request, "Authorization"), "Bearer tok");
  EXPECT_EQ(googletest::headerValue(request, "x-goog-user-project"), std::nullopt);
  EXPECT_TRUE(sleeps.empty());

  // Not done and nameless: nothing to wait for.
  transport->push(200, R"({"done":false,"name":""})");
  client.enableServices("my-proj", "tok");
  EXPECT_EQ(transport->requestCount(), 2u);

  transport->push(200, R"({"name":"operations/acf.2"})");
  transport->push(200, R"({"name":"operations/acf.2","done":false})");
  transport->push(200, R"({"name":"operations/acf.2","done":true})");
  client.enableServices("my-proj", "tok");
  EXPECT_EQ(transport->request(3).url, "https://serviceusage.googleapis.com/v1/operations/acf.2");
  EXPECT_EQ(transport->request(3).method, "GET");
  EXPECT_EQ(sleeps, (std::vector<double>{1.5, 1.5}));
}

TEST_F(GcpBootstrapTest, BatchEnableFailuresAndTimeout) {
  transport->push(200, R"({"done":true,"error":{"code":7,"message":"Permission denied to enable service"}})");
  auto error = bootstrapError([&] { client.enableServices("my-proj", "tok"); });
  EXPECT_EQ(error.message(), R"(services.batchEnable failed: {"code":7,"message":"Permission denied to enable service"})");
  EXPECT_EQ(error.statusCode(), std::nullopt);

  transport->setResponder([](const HTTPRequest&) -> FakeTransport::Answer {
    return HTTPResponse{200, R"({"name":"operations/slow","done":false})", {}};
  });
  error = bootstrapError([&] { client.enableServices("my-proj", "tok"); });
  EXPECT_EQ(error.message(), "services.batchEnable timed out after 30s (operation: operations/slow)");
  EXPECT_EQ(sleeps.size(), 20u);
  for (double wait : sleeps) EXPECT_EQ(wait, 1.5);

  transport->setResponder(nullptr);
  transport->push(403, R"({"error":{"code":403,"message":"Service Usage denied","status":"PERMISSION_DENIED"}})");
  error = bootstrapError([&] { client.enableServices("my-proj", "tok"); });
  EXPECT_EQ(error.message(), "HTTP 403 from https://serviceusage.googleapis.com/v1/projects/my-proj/services:batchEnable: "
                             "PERMISSION_DENIED: Service Usage denied");
  EXPECT_EQ(error.statusCode(), 403);
}

TEST_F(GcpBootstrapTest, EmptyPolicyGetsOneBindingPerRole) {
  transport->push(200, R"({"version":1,"etag":"BwX1"})");
  transport->push(200, R"({"version":1,"etag":"BwX2"})");
  grant();
  ASSERT_EQ(transport->requestCount(), 2u);
  EXPECT_EQ(transport->request(0).url, readURL);
  EXPECT_EQ(transport->request(0).body, "{}");
  EXPECT_EQ(transport->request(1).url, writeURL);
  const JSONValue expected = JSONValue::object(
      {{"policy", JSONValue::object({{"version", 1},
                                     {"etag", "BwX1"},
                                     {"bindings", JSONValue::array({
                                                      JSONValue::object({{"role", "roles/serviceusage.serviceUsageConsumer"},
                                                                         {"members", JSONValue::array({member})}}),
                                                      JSONValue::object({{"role", "roles/bigquery.dataViewer"},
                                                                         {"members", JSONValue::array({member})}}),
                                                      JSONValue::object({{"role", "roles/bigquery.jobUser"},
                                                                         {"members", JSONValue::array({member})}}),
                                                  })}})}});
  EXPECT_EQ(googletest::bodyJSON(transport->request(1)), expected);
}

TEST_F(GcpBootstrapTest, ExistingBindingsKeepTheirMembersAndOtherData) {
  const JSONValue policy = JSONValue::object(
      {{"version", 3},
       {"etag", "BwYY"},
       {"auditConfigs", JSONValue::array({JSONValue::object({{"service", "allServices"}})})},
       {"bindings", JSONValue::array({
                        JSONValue::object({{"role", "roles/owner"}, {"members", JSONValue::array({"user:me@example.com"})}}),
                        JSONValue::object({{"role", "roles/bigquery.dataViewer"},
                                           {"members", JSONValue::array({"user:a@example.com", "group:g@example.com"})},
                                           {"condition", JSONValue::object({{"title", "t"}})}}),
                        JSONValue::object({{"role", "roles/serviceusage.serviceUsageConsumer"}, {"members", JSONValue::array({member})}}),
                        JSONValue::object({{"role", "roles/bigquery.jobUser"}, {"members", JSONValue::array({member})}}),
                    })}});
  transport->pushJSON(200, policy);
  transport->push(200, "{}");
  grant();
  ASSERT_EQ(transport->requestCount(), 2u);
  JSONValue expected = policy;
  JSONValue::Array bindings = *policy["bindings"]->arrayValue();
  bindings[1].set("members", JSONValue::array({"user:a@example.com", "group:g@example.com", member}));
  expected.set("bindings", JSONValue(bindings));
  EXPECT_EQ(googletest::bodyJSON(transport->request(1)), JSONValue::object({{"policy", expected}}));

  // Everything in place already: no write.
  transport->pushJSON(200, expected);
  grant();
  EXPECT_EQ(transport->requestCount(), 3u);
}

TEST_F(GcpBootstrapTest, ConflictsRetryFromAFreshRead) {
  const std::string conflict = R"({"error":{"code":409,"message":"There were concurrent policy changes.","status":"ABORTED"}})";
  transport->push(200, R"({"etag":"e1"})");
  transport->push(409, conflict);
  transport->push(200, R"({"etag":"e2"})");
  transport->push(409, conflict);
  transport->push(200, R"({"etag":"e3"})");
  transport->push(200, "{}");
  grant();
  EXPECT_EQ(transport->requestCount(), 6u);
  ASSERT_EQ(sleeps.size(), 2u);
  EXPECT_DOUBLE_EQ(sleeps[0], 0.5 * (1 + 0.5 * 0.2));
  EXPECT_DOUBLE_EQ(sleeps[1], 1.0 * (1 + 0.5 * 0.8));
  // The policy written back is always the one just read.
  EXPECT_EQ((*googletest::bodyJSON(transport->request(5))["policy"])["etag"]->stringValue(), "e3");

  sleeps.clear();
  nextJitter = 0;
  for (int i = 0; i < 5; ++i) transport->push(409, conflict);
  const auto error = bootstrapError([&] { grant(); });
  EXPECT_EQ(error.statusCode(), 409);
  EXPECT_EQ(error.message(), std::string("HTTP 409 from ") + readURL + ": ABORTED: There were concurrent policy changes.");
  EXPECT_EQ(sleeps.size(), 4u);
  EXPECT_DOUBLE_EQ(sleeps[3], 4.0 * (1 + 0.5 * 0.1));

  sleeps.clear();
  transport->push(403, R"({"error":{"code":403,"message":"Policy read denied","status":"PERMISSION_DENIED"}})");
  const auto denied = bootstrapError([&] { grant(); });
  EXPECT_EQ(denied.statusCode(), 403);
  EXPECT_EQ(denied.message(), std::string("HTTP 403 from ") + readURL + ": PERMISSION_DENIED: Policy read denied");
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(GcpBootstrapTest, BootstrapStopsAtAFailedEnable) {
  transport->push(500, "backend error");
  const auto error = bootstrapError([&] { client.bootstrap("my-proj", "sa@x.iam.gserviceaccount.com", "tok"); });
  EXPECT_EQ(error.statusCode(), 500);
  EXPECT_EQ(error.message(),
            "HTTP 500 from https://serviceusage.googleapis.com/v1/projects/my-proj/services:batchEnable: backend error");
  EXPECT_EQ(transport->requestCount(), 1u);

  // Ids that could change the request path are refused before anything is sent.
  for (const std::string hostile : {"my-proj/../other", "my-proj:getIamPolicy?x", "MY-PROJ", "my-proj\r\nX: y"}) {
    EXPECT_EQ(bootstrapError([&] { client.bootstrap(hostile, "sa@x", "tok"); }).message(), "invalid project id: " + hostile);
  }
  EXPECT_NO_THROW(GcpBootstrapClient::systemJitter());
  EXPECT_EQ(transport->requestCount(), 1u);
}

TEST_F(GcpBootstrapTest, GrantViewerOnAnalyticsProperty) {
  transport->push(200, R"({"name":"properties/123/accessBindings/abc"})");
  client.grantSAViewer("123", "reader@p.iam.gserviceaccount.com", "tok");
  const auto request = transport->request(0);
  EXPECT_EQ(request.url, "https://analyticsadmin.googleapis.com/v1alpha/properties/123/accessBindings");
  EXPECT_EQ(request.timeout, std::chrono::seconds(10));
  EXPECT_EQ(googletest::bodyJSON(request),
            JSONValue::object({{"user", "reader@p.iam.gserviceaccount.com"}, {"roles", JSONValue::array({"predefinedRoles/viewer"})}}));

  transport->push(409, "conflict");
  transport->push(400, R"({"error":{"status":"ALREADY_EXISTS"}})");
  transport->push(400, R"({"error":{"message":"Binding Already Exists for user"}})");
  for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(client.grantSAViewer("123", "a@b", "tok"));

  const std::string longBody = R"({"error":{"message":")" + std::string(300, 'd') + "\"}}";
  transport->push(403, longBody);
  try {
    client.grantSAViewer("123", "a@b", "tok");
    FAIL();
  } catch (const GrantPermissionError& error) {
    EXPECT_EQ(error.message(), "User lacks GA4 admin on property 123: " + longBody.substr(0, 200));
  }
  transport->push(500, R"({"error":{"message":"internal","status":"INTERNAL"}})");
  const auto error = bootstrapError([&] { client.grantSAViewer("123", "a@b", "tok"); });
  EXPECT_EQ(error.statusCode(), 500);
  EXPECT_EQ(error.message(), "HTTP 500 from https://analyticsadmin.googleapis.com/v1alpha/properties/123/accessBindings: "
                             R"({"error":{"message":"internal","status":"INTERNAL"}})");
  EXPECT_EQ(bootstrapError([&] { client.grantSAViewer("123/../../x", "a@b", "tok"); }).message(),
            "invalid property id: 123/../../x");
}

}  // namespace
}  // namespace tw
