#include <gtest/gtest.h>

#include "ASCWriteTestSupport.hpp"
#include "Google/GoogleTestSupport.hpp"
#include "TWIntegrations/AppStoreConnect/ASCBundleIDs.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/ASCRegister.hpp"

namespace tw {
namespace {

using Seen = googletest::LoopbackServer::Seen;
using Reply = googletest::LoopbackServer::Reply;

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Writes of every family against an App Store Connect on 127.0.0.1, through libcurl and TLS.
TEST(ASCWritesLoopbackTests, WritesReachALoopbackAppStoreConnect) {
  asctest::Scratch scratch;
  const auto& key = asctest::writeTestKey();
  const std::string keyPath = P8Keystore::writeKey("ABCDE12345", "issuer-0001", key.privatePEM, scratch.root() / "keys").path;
  std::string root;  // known once the server listens
  std::atomic<int> unauthorised{0};

  googletest::LoopbackServer server([&](const Seen& seen) -> Reply {
    const std::string& path = seen.path;
    if (startsWith(path, "/icons/")) {
      if (seen.headers.count("authorization") != 0) ++unauthorised;  // the token must not travel there
      return Reply{200, "PNGDATA", "image/png", {}};
    }
    const auto auth = seen.headers.find("authorization");
    if (auth == seen.headers.end() || !asctest::verifyES256(auth->second.substr(7), key.publicPEM)) {
      ++unauthorised;
      return Reply{401, R"({"errors":[{"status":"401","code":"NOT_AUTHORIZED","title":"Unauthorized"}]})"};
    }
    if (startsWith(path, "/v1/apps?filter%5BbundleId%5D=com.example.app&")) {
      return Reply{200, asctest::appsAnswer("A1", "com.example.app")};
    }
    if (startsWith(path, "/v1/apps/A1/appStoreVersions?")) {
      return Reply{200, asctest::dataList({asctest::versionRecord("V1", "PREPARE_FOR_SUBMISSION", "2025-06-01T00:00:00Z")})};
    }
    if (startsWith(path, "/v1/appStoreVersions/V1/appStoreVersionLocalizations?")) {
      return Reply{200, R"({"data":[{"type":"appStoreVersionLocalizations","id":"LOC1","attributes":{"locale":"en-US"}}]})"};
    }
    if (seen.method == "PATCH" && path == "/v1/appStoreVersionLocalizations/LOC1") {
      return Reply{200, R"({"data":{"type":"appStoreVersionLocalizations","id":"LOC1"}})"};
    }
    if (seen.method == "POST" && path == "/v1/customerReviewResponses") {
      return Reply{201, R"({"data":{"type":"customerReviewResponses","id":"RESP1","attributes":{"responseBody":"Thanks!","state":"PENDING_PUBLISH"}}})"};
    }
    if (startsWith(path, "/v1/appStoreVersions/V1?fields")) {
      return Reply{200, R"({"data":{"id":"V1","attributes":{"storeIcon":{"templateUrl":")" + root + R"(/icons/{w}x{h}{c}.{f}"}}}})"};
    }
    if (seen.method == "GET" && startsWith(path, "/v1/bundleIds?")) return Reply{200, R"({"data":[]})"};
    if (seen.method == "POST" && path == "/v1/bundleIds") return Reply{201, R"({"data":{"type":"bundleIds","id":"BID1"}})"};
    return Reply{404, R"({"errors":[{"status":"404","title":"Not found"}]})"};
  });
  root = server.root();
  const auto transport = server.transport();
  const auto counter = std::make_shared<APICounter>();
  auto noWait = [](double, std::stop_token) {};
  ASCClient client(transport, counter, scratch.root() / "asc-cache", [&] { return std::optional<std::string>(keyPath); },
                   ASCClient::systemMonotonic, ASCClient::systemWall, noWait, root + "/v1");

  const auto pushed = client.pushLocalization("com.example.app", "en-US", {{"keywords", "tide,well"}});
  EXPECT_EQ(pushed.localizationID, "LOC1");
  EXPECT_EQ(client.replyToReview("R1", "Thanks!").state, "PENDING_PUBLISH");
  EXPECT_EQ(client.fetchStoreIcon("com.example.app", "editable"), "PNGDATA");

  ASCRegister registrar(transport, counter, noWait, root + "/v1");
  EXPECT_EQ(registrar.registerApp(keyPath, "com.example.app", "Example"),
            (RegisterAscAppResult{"com.example.app", "BID1", false, "A1"}));
  ASCBundleIDs bundleIds(transport, noWait, root + "/v1");
  EXPECT_EQ(bundleIds.registerBundleId(keyPath, "com.example.app"), (RegisterBundleIdResult{"com.example.app", "BID1", false}));

  EXPECT_EQ(unauthorised.load(), 0);
  const auto seen = server.seen();
  const auto patch = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.method == "PATCH"; });
  ASSERT_NE(patch, seen.end());
  EXPECT_EQ(patch->headers.at("content-type"), "application/json");
  EXPECT_EQ(JSONValue::parse(patch->body),
            JSONValue::parse(R"({"data":{"type":"appStoreVersionLocalizations","id":"LOC1","attributes":{"keywords":"tide,well"}}})"));
  EXPECT_EQ(counter->snapshot().ascThisHour, 4 + 1 + 3 + 3) << "push, reply, icon reads and registration; not the image";
}

}  // namespace
}  // namespace tw
