// The listing and store-state tools through the registry the container builds: a small Flutter
// project with fastlane listings for both stores, and one loopback HTTPS server that speaks Google
// Play's edit shapes and App Store Connect's JSON:API shapes, reached over the container's own
// transport, keys and endpoints.
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "../Bindings/BindingsFixture.hpp"
#include "StoreServerFixture.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TestLocale.hpp"

namespace tw::testing {
namespace {

using testsupport::LoopbackServer;

constexpr const char* kPackage = "com.example.tides";
constexpr const char* kBundle = "com.example.tides.ios";
const std::string kEdits = std::string("/androidpublisher/v3/applications/") + kPackage + "/edits";

std::string sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

// Google Play: a token exchange and one edit "E7" of the package, whose en-US listing already
// holds a promo video. App Store Connect: app "A1" with a live version and an editable "V2"
// whose en-US localization is "l1", one processed TestFlight build.
LoopbackServer::Reply storeReply(const LoopbackServer::Seen& seen) {
  const std::size_t mark = seen.path.find('?');
  const std::string path = seen.path.substr(0, mark);
  const std::string query = mark == std::string::npos ? "" : seen.path.substr(mark + 1);
  const std::string& method = seen.method;
  const std::string listing = kEdits + "/E7/listings/en-US";

  if (method == "POST" && path == "/token")
    return {200, std::string(R"({"access_token":")") + kPlayBearer + R"(","expires_in":3600,"token_type":"Bearer"})"};
  if (method == "POST" && path == kEdits) return {200, R"({"id":"E7","expiryTimeSeconds":"1900000000"})"};
  if (method == "GET" && path == listing)
    return {200, R"({"language":"en-US","title":"Old title","shortDescription":"Old short",)"
                 R"("fullDescription":"Old full","video":"https://youtu.be/tides"})"};
  if (method == "PUT" && path == listing) return {200, seen.body};
  if (method == "POST" && path == kEdits + "/E7:commit") return {200, R"({"id":"E7"})"};
  if (method == "DELETE") return {204};

  if (method == "GET" && path == "/v1/apps" && query.find(kBundle) != std::string::npos)
    return {200, std::string(R"({"data":[{"type":"apps","id":"A1","attributes":{"bundleId":")") + kBundle + R"("}}]})"};
  if (method == "GET" && path == "/v1/builds")
    return {200, R"({"data":[{"type":"builds","id":"b1","attributes":{"version":"7","processingState":"VALID"},
                   "relationships":{"preReleaseVersion":{"data":{"type":"preReleaseVersions","id":"p1"}}}}],
                   "included":[{"type":"preReleaseVersions","id":"p1","attributes":{"version":"2.0.0"}}]})"};
  if (method == "GET" && path == "/v1/apps/A1/appStoreVersions")
    return {200, R"({"data":[{"type":"appStoreVersions","id":"V1","attributes":{"versionString":"1.0","appStoreState":"READY_FOR_SALE","createdDate":"2025-01-01T00:00:00Z"}},
                           {"type":"appStoreVersions","id":"V2","attributes":{"versionString":"2.0","appStoreState":"PREPARE_FOR_SUBMISSION","createdDate":"2026-01-01T00:00:00Z"}}]})"};
  if (method == "GET" && path == "/v1/appStoreVersions/V2/appStoreVersionLocalizations") {
    if (query.find("include=") != std::string::npos)
      return {200, R"({"data":[],"included":[{"type":"appScreenshotSets","id":"s1","attributes":{"screenshotDisplayType":"APP_IPHONE_69"}}]})"};
    return {200, R"({"data":[{"type":"appStoreVersionLocalizations","id":"l0","attributes":{"locale":"de-DE"}},
                           {"type":"appStoreVersionLocalizations","id":"l1","attributes":{"locale":"en-US"}}]})"};
  }
  if (method == "GET" && path == "/v1/apps/A1/buildUploads")
    return {200, R"({"data":[{"type":"buildUploads","id":"u1","attributes":{"platform":"IOS","state":{"state":"COMPLETE"}}}]})"};
  if (method == "PATCH" && path == "/v1/appStoreVersionLocalizations/l1") return {200, seen.body};
  return {404, R"({"errors":[{"status":"404","title":"Not found"}]})"};
}

class ContainerListingToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    writeFile(home_ / "ca.pem", server_.certificatePEM());
    defaults_->set("endpoints", JSONValue::object({{"appStoreConnect", server_.root() + "/v1"},
                                                   {"playAPIBase", server_.root() + "/androidpublisher/v3"},
                                                   {"trustedCertificatesFile", (home_ / "ca.pem").string()}}));
    P8Keystore::writeKey("ABCDE12345", "issuer-0001", testKey().privatePEM, home_ / "keys");
    writeFile(home_ / "play-keys" / "play.json", serviceAccountJSON(server_.root() + "/token"));
    writeConfig(", \"serviceAccountJsonGlob\": \"" + (home_ / "play-keys").string() +
                "/*.json\", \"apple\": {\"ascApiKeyJsonGlob\": \"" + (home_ / "keys").string() + "/*.json\"}");

    addApp({"tides", kPackage, kBundle, std::nullopt});
    app_ = portfolio_ / "tides";
    writeFile(android("en-US/title.txt"), "Tide Tracker");
    writeFile(android("en-US/short_description.txt"), "Tides and moon phases.\n");
    writeFile(android("en-US/full_description.txt"), "Tide Tracker shows the tides of every beach.\n");
    writeFile(ios("en-US/name.txt"), "Marées & Tides");
    writeFile(ios("en-US/description.txt"), "Tide Tracker shows TIDES offline.\n");
    writeFile(ios("en-US/keywords.txt"), "tides,moon,surf");
  }

  fs::path android(const std::string& rest) const { return app_ / "android/fastlane/metadata/android" / rest; }
  fs::path ios(const std::string& rest) const { return app_ / "ios/fastlane/metadata" / rest; }

  static JSONValue args(const std::string& platform, JSONValue::Object more = {}) {
    more.emplace("appId", "tides");
    more.emplace("platform", platform);
    return JSONValue(std::move(more));
  }

  // "METHOD path" of what reached the server, without queries.
  std::vector<std::string> requestLines() const {
    std::vector<std::string> lines;
    for (const auto& seen : server_.seen()) lines.push_back(seen.method + " " + seen.path.substr(0, seen.path.find('?')));
    return lines;
  }

  JSONValue tidesRecord() {
    const JSONValue answer = call("portfolio_list", JSONValue::object({{"include", JSONValue::array({"tracks"})}}));
    return (*answer["apps"]->arrayValue()).at(0);
  }

  // Play refuses the listing update, echoing the request's Authorization header in its answer.
  std::atomic<bool> refuseListing_{false};
  LoopbackServer server_{[this](const LoopbackServer::Seen& seen) -> LoopbackServer::Reply {
    if (refuseListing_ && seen.method == "PUT")
      return {400, R"({"error":{"code":400,"status":"INVALID_ARGUMENT","message":"listing refused for )" +
                       seen.headers.at("authorization") + R"("}})"};
    return storeReply(seen);
  }};
  fs::path app_;
};

TEST_F(ContainerListingToolsTest, GetAnswersBothListingsWithContentHashes) {
  boot();
  const JSONValue androidAnswer = call("metadata_get", args("android"));
  EXPECT_EQ(*androidAnswer["locales"], JSONValue::array({"en-US"}));
  const JSONValue& androidListing = *(*androidAnswer["fields"])["en-US"];
  EXPECT_EQ(text((*androidListing["title"])["content"]), "Tide Tracker");
  EXPECT_EQ(text((*androidListing["title"])["hash"]), sha256Hex("Tide Tracker"));
  EXPECT_EQ(text((*androidListing["short_description"])["hash"]), sha256Hex("Tides and moon phases.\n"));

  const JSONValue iosAnswer = call("metadata_get", args("ios", {{"locale", "en-US"}}));
  const JSONValue& name = *(*(*iosAnswer["fields"])["en-US"])["name"];
  // The hash covers the bytes; the count is of characters.
  EXPECT_EQ(text(name["hash"]), sha256Hex("Marées & Tides"));
  EXPECT_EQ(*name["charLen"], JSONValue(14));
  EXPECT_EQ(*name["byteLen"], JSONValue(15));
  // A field without a file reads as the empty text.
  EXPECT_EQ(text((*(*(*iosAnswer["fields"])["en-US"])["subtitle"])["hash"]), sha256Hex(""));

  // Reading is local: no store was asked.
  EXPECT_TRUE(server_.seen().empty());
}

TEST_F(ContainerListingToolsTest, SetWritesWithTheReadHashAndRefusesAStaleOne) {
  boot();
  const auto hashOf = [this](const std::string& field) {
    const JSONValue answer = call("metadata_get", args("ios", {{"locale", "en-US"}}));
    return text((*(*(*answer["fields"])["en-US"])[field])["hash"]);
  };
  const std::string readHash = hashOf("description");
  const std::string fresh = "Tide Tracker shows tides offline, with moon phases.\n";
  const JSONValue written = call("metadata_set", args("ios", {{"locale", "en-US"},
                                                              {"field", "description"},
                                                              {"content", fresh},
                                                              {"prevHash", readHash}}));
  EXPECT_EQ(readFile(ios("en-US/description.txt")), fresh);
  EXPECT_EQ(text((*written["written"])["hash"]), sha256Hex(fresh));
  EXPECT_EQ(hashOf("description"), sha256Hex(fresh));

  // Another writer's change in between: the hash read before it no longer matches.
  const AgentError stale = callError("metadata_set", args("ios", {{"locale", "en-US"},
                                                                  {"field", "description"},
                                                                  {"content", "Lost update"},
                                                                  {"prevHash", readHash}}));
  EXPECT_EQ(stale.code, AgentError::Code::conflict);
  EXPECT_EQ(stale.detail.at("reason"), JSONValue("stale_hash"));
  EXPECT_EQ(stale.detail.at("current"), JSONValue(fresh));
  EXPECT_EQ(stale.detail.at("hash"), JSONValue(sha256Hex(fresh)));
  EXPECT_EQ(readFile(ios("en-US/description.txt")), fresh);
  EXPECT_TRUE(server_.seen().empty());
}

TEST_F(ContainerListingToolsTest, PushPreviewsByDefaultAndAsksForConfirmation) {
  boot();
  // A dry run is the default, whatever confirm says.
  for (const JSONValue& arguments : {args("ios", {{"locale", "en-US"}}),
                                     args("ios", {{"locale", "en-US"}, {"confirm", true}})}) {
    const JSONValue preview = call("metadata_push", arguments);
    EXPECT_EQ(*preview["pushed"], JSONValue(false));
    EXPECT_EQ(*preview["fields"], JSONValue::array({"description", "keywords"}));
    EXPECT_EQ(*preview["apiResponseId"], JSONValue());
    EXPECT_EQ(*preview["pushedAt"], JSONValue());
    const auto& findings = *preview["findings"]->arrayValue();
    ASSERT_EQ(findings.size(), 1u) << preview.encoded();
    EXPECT_EQ(text(findings[0]["rule"]), "asr_2_3_7_all_caps");
    EXPECT_EQ(text(findings[0]["severity"]), "important");
    EXPECT_EQ(text(findings[0]["field"]), "description");
  }

  const AgentError unconfirmed =
      callError("metadata_push", args("android", {{"locale", "en-US"}, {"dryRun", false}}));
  EXPECT_EQ(unconfirmed.code, AgentError::Code::confirmRequired);
  EXPECT_EQ(unconfirmed.message, "metadata_push needs confirm: true");
  const JSONValue& preview = unconfirmed.detail.at("preview");
  EXPECT_EQ(*preview["platform"], JSONValue("android"));
  EXPECT_EQ(*preview["fields"], JSONValue::array({"full", "short", "title"}));
  EXPECT_EQ(*preview["findings"], JSONValue::array());

  EXPECT_TRUE(server_.seen().empty());
}

TEST_F(ContainerListingToolsTest, ConfirmedAndroidPushGoesThroughOnePlayEdit) {
  boot();
  const JSONValue answer =
      call("metadata_push", args("android", {{"locale", "en-US"}, {"dryRun", false}, {"confirm", true}}));
  EXPECT_EQ(*answer["pushed"], JSONValue(true)) << answer.encoded();
  EXPECT_EQ(*answer["apiResponseId"], JSONValue("E7"));
  EXPECT_EQ(*answer["fields"], JSONValue::array({"full", "short", "title"}));
  EXPECT_TRUE(answer["pushedAt"]->stringPointer());

  const std::string listing = kEdits + "/E7/listings/en-US";
  EXPECT_EQ(requestLines(), (std::vector<std::string>{"POST /token", "POST " + kEdits, "GET " + listing,
                                                      "PUT " + listing, "POST " + kEdits + "/E7:commit"}));
  auto seen = server_.seen();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].body.rfind("grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=", 0), 0u);
  for (std::size_t i = 1; i < seen.size(); ++i)
    EXPECT_EQ(seen[i].headers["authorization"], std::string("Bearer ") + kPlayBearer) << seen[i].path;
  // The local texts without their final line feed; the video Play already had is kept.
  EXPECT_EQ(JSONValue::parse(seen[3].body),
            JSONValue::object({{"language", "en-US"},
                               {"title", "Tide Tracker"},
                               {"shortDescription", "Tides and moon phases."},
                               {"fullDescription", "Tide Tracker shows the tides of every beach."},
                               {"video", "https://youtu.be/tides"}}));
  EXPECT_EQ(readFile(android("en-US/short_description.txt")), "Tides and moon phases.\n");
}

TEST_F(ContainerListingToolsTest, RefusedPlayListingAbandonsTheEditAndHidesTheToken) {
  refuseListing_ = true;
  boot();
  const AgentError error =
      callError("metadata_push", args("android", {{"locale", "en-US"}, {"dryRun", false}, {"confirm", true}}));
  EXPECT_EQ(error.code, AgentError::Code::upstreamFailed) << error.message;
  EXPECT_EQ(error.detail.at("service"), JSONValue("play"));
  EXPECT_NE(JSONValue(error.detail).encoded().find("listing refused"), std::string::npos);
  EXPECT_EQ(error.message.find(kPlayBearer), std::string::npos) << error.message;
  EXPECT_EQ(JSONValue(error.detail).encoded().find(kPlayBearer), std::string::npos);

  // The open edit is deleted rather than left to block the next one; nothing was committed.
  const std::string listing = kEdits + "/E7/listings/en-US";
  EXPECT_EQ(requestLines(), (std::vector<std::string>{"POST /token", "POST " + kEdits, "GET " + listing,
                                                      "PUT " + listing, "DELETE " + kEdits + "/E7"}));
  EXPECT_EQ(readFile(android("en-US/title.txt")), "Tide Tracker");
}

TEST_F(ContainerListingToolsTest, ConfirmedIosPushPatchesTheLocalizationAndResyncs) {
  boot();
  EXPECT_EQ(*tidesRecord()["iosTrackSource"], JSONValue("none"));
  const JSONValue answer =
      call("metadata_push", args("ios", {{"locale", "en-US"}, {"dryRun", false}, {"confirm", true}}));
  EXPECT_EQ(*answer["pushed"], JSONValue(true)) << answer.encoded();
  EXPECT_EQ(*answer["apiResponseId"], JSONValue("l1"));

  const auto seen = server_.seen();
  const auto patch = std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.method == "PATCH"; });
  ASSERT_NE(patch, seen.end());
  EXPECT_EQ(patch->path, "/v1/appStoreVersionLocalizations/l1");
  EXPECT_EQ(JSONValue::parse(patch->body),
            JSONValue::object({{"data", JSONValue::object({{"type", "appStoreVersionLocalizations"},
                                                           {"id", "l1"},
                                                           {"attributes", JSONValue::object({
                                                                              {"description", "Tide Tracker shows TIDES offline."},
                                                                              {"keywords", "tides,moon,surf"},
                                                                          })}})}}));
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& s) { return s.method == "PATCH"; }), 1);
  for (const auto& request : seen) {
    const std::string authorization = request.headers.count("authorization") ? request.headers.at("authorization") : "";
    ASSERT_EQ(authorization.rfind("Bearer ", 0), 0u) << request.path;
    EXPECT_TRUE(asctest::verifyES256(authorization.substr(7), testKey().publicPEM)) << request.path;
  }

  // After the push the App Store Connect state was synced again and the portfolio rescanned.
  EXPECT_TRUE(std::any_of(patch, seen.end(), [](const auto& s) { return s.path.rfind("/v1/builds", 0) == 0; }));
  EXPECT_TRUE(fs::exists(root_ / "caches" / "asc-cache" / (std::string(kBundle) + ".json")));
  EXPECT_EQ(*tidesRecord()["iosTrackSource"], JSONValue("asc"));
}

TEST_F(ContainerListingToolsTest, IosRefreshSyncsWritesTheSidecarAndDebounces) {
  testsupport::GermanBerlin german;
  boot();
  EXPECT_EQ(*tidesRecord()["iosTrackSource"], JSONValue("none"));

  const JSONValue first = call("store_state_refresh", args("ios"));
  EXPECT_EQ(*first["debounced"], JSONValue(false)) << first.encoded();
  EXPECT_EQ(*first["error"], JSONValue());
  EXPECT_EQ(*first["rateLimited"], JSONValue(false));
  // Builds and versions exist and no iOS deploy was made from here: outside changes.
  EXPECT_EQ(*first["driftDetected"], JSONValue(true));
  ASSERT_NE(first["state"], nullptr);
  EXPECT_EQ(*(*first["state"])["ascAppId"], JSONValue("A1"));
  // UTC, whole seconds, whatever the zone and locale of the session.
  const std::string fetchedAt = text(first["fetchedAt"]);
  ASSERT_EQ(fetchedAt.size(), 20u) << fetchedAt;
  EXPECT_EQ(fetchedAt.back(), 'Z');
  EXPECT_EQ(fetchedAt[10], 'T');

  EXPECT_TRUE(fs::exists(root_ / "caches" / "asc-cache" / (std::string(kBundle) + ".json")));
  const std::size_t synced = server_.seen().size();
  EXPECT_GT(synced, 0u);
  for (const auto& line : requestLines()) EXPECT_EQ(line.rfind("GET /v1/", 0), 0u) << line;

  const JSONValue record = tidesRecord();
  EXPECT_EQ(*record["iosTrack"], JSONValue("live"));
  EXPECT_EQ(*record["iosTrackSource"], JSONValue("asc"));

  // Within 30 seconds the same app and platform answer at once, without a state or a request.
  const JSONValue second = call("store_state_refresh", args("ios"));
  EXPECT_EQ(*second["debounced"], JSONValue(true));
  EXPECT_EQ(second["state"], nullptr);
  // Its time is when the first refresh started, so never after that refresh's fetch.
  const std::string debouncedAt = text(second["fetchedAt"]);
  EXPECT_EQ(debouncedAt.size(), 20u) << debouncedAt;
  EXPECT_LE(debouncedAt, fetchedAt);
  EXPECT_EQ(server_.seen().size(), synced);

  // force passes the debounce but not the client's own freshness rule; the drift already
  // reported is not reported again.
  const JSONValue forced = call("store_state_refresh", args("ios", {{"force", true}}));
  EXPECT_EQ(*forced["debounced"], JSONValue(false));
  EXPECT_EQ(*forced["rateLimited"], JSONValue(true));
  EXPECT_TRUE(forced["nextSyncAt"]->stringPointer());
  EXPECT_EQ(*forced["driftDetected"], JSONValue(false));
  ASSERT_NE(forced["state"], nullptr);
  EXPECT_EQ(*(*forced["state"])["ascAppId"], JSONValue("A1"));
  EXPECT_EQ(server_.seen().size(), synced);

  // The debounce is per platform: Android still goes to Play.
  const JSONValue androidRefresh = call("store_state_refresh", args("android"));
  EXPECT_EQ(*androidRefresh["debounced"], JSONValue(false));
  EXPECT_GT(server_.seen().size(), synced);
}

}  // namespace
}  // namespace tw::testing
