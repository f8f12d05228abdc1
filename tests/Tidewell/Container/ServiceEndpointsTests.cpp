#include "Tidewell/Container/ServiceEndpoints.hpp"

#include <gtest/gtest.h>

#include "ContainerFixture.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/Google/ITunesClient.hpp"

namespace tw::testing {
namespace {

TEST(ServiceEndpointsTests, DefaultsAreTheRealServices) {
  const ServiceEndpoints endpoints;
  EXPECT_EQ(endpoints.appStoreConnect, "https://api.appstoreconnect.apple.com/v1");
  EXPECT_EQ(endpoints.google, GoogleEndpoints{});
  EXPECT_EQ(endpoints.play, PlayEndpoints{});
  EXPECT_EQ(endpoints.iTunes, ITunesClient::defaultBase);
  EXPECT_FALSE(endpoints.allowLoopbackHTTP);
  EXPECT_FALSE(endpoints.trustedCertificatesFile);
  std::vector<std::string> problems;
  EXPECT_EQ(ServiceEndpoints::fromJSON(JSONValue(), &problems), endpoints);
  EXPECT_EQ(ServiceEndpoints::fromJSON(JSONValue::object(), &problems), endpoints);
  EXPECT_TRUE(problems.empty());
}

TEST(ServiceEndpointsTests, OverridesPointEveryClientAtOneServer) {
  std::vector<std::string> problems;
  const ServiceEndpoints endpoints = ServiceEndpoints::fromJSON(
      JSONValue::parse(R"({"appStoreConnect": "https://127.0.0.1:8443/v1/", "googleRoot": "http://127.0.0.1:9000",
                           "playAPIBase": "https://127.0.0.1:8443/androidpublisher/v3",
                           "storageBase": "https://localhost:8443/storage/v1", "iTunes": "https://127.0.0.1:8443",
                           "allowLoopbackHTTP": true, "trustedCertificatesFile": "/nonexistent/tw/ca.pem", "unknown": 1})"),
      &problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(endpoints.appStoreConnect, "https://127.0.0.1:8443/v1");  // no trailing slash
  EXPECT_EQ(endpoints.google, GoogleEndpoints::allAt("http://127.0.0.1:9000", true));
  EXPECT_EQ(endpoints.play.apiBase, "https://127.0.0.1:8443/androidpublisher/v3");
  EXPECT_EQ(endpoints.play.storageBase, "https://localhost:8443/storage/v1");
  EXPECT_EQ(endpoints.play.userContentHost, PlayEndpoints{}.userContentHost);
  EXPECT_EQ(endpoints.iTunes, "https://127.0.0.1:8443");
  EXPECT_EQ(endpoints.trustedCertificatesFile, "/nonexistent/tw/ca.pem");
  EXPECT_TRUE(endpoints.transportOptions().allowLoopbackHTTP);
  EXPECT_FALSE(endpoints.transportOptions().trustedCertificatesPEM);  // missing: the system store
  EXPECT_EQ(ServiceEndpoints::fromJSON(endpoints.toJSON()), endpoints);
}

TEST(ServiceEndpointsTests, BadValuesKeepTheirDefaultsAndSayWhy) {
  const ServiceEndpoints defaults;
  struct Case {
    const char* json;
    const char* problem;  // the start of the one problem reported
  };
  const Case cases[] = {
      {R"("https://example.com")", "endpoints: not an object"},
      {R"({"appStoreConnect": 42})", "endpoints.appStoreConnect: not a text"},
      {R"({"appStoreConnect": "api.example.com/v1"})", "endpoints.appStoreConnect: \"api.example.com/v1\" not an absolute"},
      {R"({"googleRoot": "http://127.0.0.1:9000"})", "endpoints.googleRoot: \"http://127.0.0.1:9000\" plain http"},
      {R"({"playAPIBase": "http://example.com/v3", "allowLoopbackHTTP": true})", "endpoints.playAPIBase: \"http://example.com/v3\" plain http"},
      {R"({"storageBase": "ftp://127.0.0.1/x"})", "endpoints.storageBase: \"ftp://127.0.0.1/x\" scheme ftp"},
      {R"({"iTunes": "https://evil.example@127.0.0.1"})", "endpoints.iTunes: \"https://evil.example@127.0.0.1\" not a plain"},
      {R"({"appStoreConnect": "https://127.0.0.1/v1?x=1"})", "endpoints.appStoreConnect: \"https://127.0.0.1/v1?x=1\" not a plain"},
      {R"({"allowLoopbackHTTP": "yes"})", "endpoints.allowLoopbackHTTP: not a boolean"},
      {R"({"trustedCertificatesFile": ["a"]})", "endpoints.trustedCertificatesFile: not a file path"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    const ServiceEndpoints endpoints = ServiceEndpoints::fromJSON(JSONValue::parse(c.json), &problems);
    ServiceEndpoints expected = defaults;
    expected.allowLoopbackHTTP = expected.google.allowLoopbackHTTP = endpoints.allowLoopbackHTTP;
    EXPECT_EQ(endpoints, expected) << c.json;
    ASSERT_EQ(problems.size(), 1u) << c.json;
    EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << problems[0];
  }
}

class ServiceEndpointsDefaultsTest : public ContainerTest {};

TEST_F(ServiceEndpointsDefaultsTest, TheContainerReadsTheDefaultOnceAndSurvivesBadOnes) {
  // A defaults file that is not JSON at all, then a broken entry: the real services either way.
  writeFile(home_ / "config" / "Tidewell" / "defaults.json", "{ not json");
  EXPECT_EQ(make().endpoints, ServiceEndpoints{});
  EXPECT_EQ(services_->ascClient->apiBase(), ASCClient::defaultAPIBase);

  queue_->stopAndJoin();
  services_.reset();
  queue_ = std::make_shared<MainQueue>();
  queue_->startThread();
  writeFile(home_ / "ca.pem", "not a certificate");
  defaults_->set("endpoints", JSONValue::parse(R"({"appStoreConnect": "https://127.0.0.1:1/v1", "iTunes": 3,
                                                   "trustedCertificatesFile": ")" + (home_ / "ca.pem").string() + "\"}"));
  AppServices& services = make();
  EXPECT_EQ(services.ascClient->apiBase(), "https://127.0.0.1:1/v1");
  EXPECT_EQ(services.endpoints.iTunes, ITunesClient::defaultBase);
  // The file holds no certificate: the system's store stays in force.
  EXPECT_FALSE(services.endpoints.transportOptions().trustedCertificatesPEM);
  auto* curl = dynamic_cast<CurlHTTPTransport*>(services.transport.get());
  ASSERT_NE(curl, nullptr);
  EXPECT_FALSE(curl->options().allowLoopbackHTTP);
  EXPECT_FALSE(curl->options().trustedCertificatesPEM);
}

}  // namespace
}  // namespace tw::testing
