#include <gtest/gtest.h>

#include "ASCWriteTestSupport.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteErrors.hpp"

namespace tw {
namespace {

using namespace asctest;
namespace fs = std::filesystem;

const char* const localizationsPath =
    "GET /appStoreVersions/PREP/appStoreVersionLocalizations?limit=200&fields%5BappStoreVersionLocalizations%5D=locale";
std::string setsPath(const std::string& localization) {
  return "GET /appStoreVersionLocalizations/" + localization +
         "/appScreenshotSets?limit=200&fields%5BappScreenshotSets%5D=screenshotDisplayType";
}
std::string shotsPath(const std::string& set) {
  return "GET /appScreenshotSets/" + set + "/appScreenshots?limit=20&fields%5BappScreenshots%5D=fileName,assetDeliveryState";
}
std::string shots(const std::vector<std::string>& records, const std::optional<std::string>& next = std::nullopt) {
  std::string page = dataList(records);
  page.pop_back();
  return page + (next ? R"(,"links":{"next":")" + *next + R"("}})" : "}");
}

TEST(ASCScreenshotSetsTests, SetsOfTheVersionBeingPreparedWithTheirScreenshotsInOrder) {
  WriteRig w;
  w.push(200, appsAnswer("A1", "com.example.app"));
  w.push(200, dataList({versionRecord("LIVE", "READY_FOR_SALE", "2025-05-02T00:00:00Z"),
                        versionRecord("PREP", "PREPARE_FOR_SUBMISSION", "2025-05-01T00:00:00Z")}));
  w.push(200, R"({"data":[{"id":"L-EN","attributes":{"locale":"en-US"}},{"attributes":{"locale":"xx"}},{"id":"L-NONE"}]})");
  w.push(200, R"({"data":[{"id":"S1","attributes":{"screenshotDisplayType":"APP_IPHONE_67"}},{"id":"S2"},{"type":"appScreenshotSets"}]})");
  w.push(200, shots({R"({"id":"a","attributes":{"fileName":"1.png","assetDeliveryState":{"state":"COMPLETE","errors":[]}}})",
                     R"({"id":"b","attributes":{"assetDeliveryState":"UPLOAD_COMPLETE"}})"},
                    "https://api.test/v1/appScreenshotSets/S1/appScreenshots?cursor=2"));
  w.push(200, shots({R"({"id":"c","attributes":{"fileName":"3.png","assetDeliveryState":{"errors":[]}}})", R"({"attributes":{}})"}));
  w.push(200, shots({}));
  w.push(200, R"({"data":[{"id":"S3","attributes":{"screenshotDisplayType":"APP_IPAD_PRO_3GEN_129"}}]})");
  w.push(200, shots({R"({"id":"d","attributes":{"fileName":"d.png","assetDeliveryState":7}})"}));

  const auto listing = w.client().listScreenshotSets("com.example.app");
  EXPECT_EQ(listing.versionId, "PREP");
  const std::vector<AscScreenshotSet> expected = {
      {"S1", "APP_IPHONE_67", "en-US",
       {{"a", "1.png", "COMPLETE"}, {"b", "", "UPLOAD_COMPLETE"}, {"c", "3.png", std::nullopt}}},
      {"S2", "?", "en-US", {}},
      {"S3", "APP_IPAD_PRO_3GEN_129", "?", {{"d", "d.png", std::nullopt}}},
  };
  EXPECT_EQ(listing.sets, expected);
  EXPECT_EQ(w.sent(), (std::vector<std::string>{appsPath, versionsPath, localizationsPath, setsPath("L-EN"), shotsPath("S1"),
                                                "GET /appScreenshotSets/S1/appScreenshots?cursor=2", shotsPath("S2"),
                                                setsPath("L-NONE"), shotsPath("S3")}));
  EXPECT_EQ(w.rig.counted(), 9);
}

TEST(ASCScreenshotSetsTests, VersionToCheck) {
  struct Case {
    const char* name;
    int status;
    std::string versions;
    std::optional<std::string> chosen;  // none: the 404 gate
  };
  const std::vector<Case> cases = {
      {"only closed versions", 200,
       dataList({versionRecord("A", "READY_FOR_SALE", "2025-01-01T00:00:00Z"),
                 versionRecord("B", "REPLACED_WITH_NEW_VERSION", "2024-01-01T00:00:00Z")}),
       std::nullopt},
      {"a version without a state is open", 200,
       dataList({versionRecord("A", "READY_FOR_SALE", "2025-01-01T00:00:00Z"), R"({"id":"NOSTATE","attributes":{"createdDate":"2024-01-01T00:00:00Z"}})"}),
       "NOSTATE"},
      {"undated versions come last", 200,
       dataList({R"({"id":"UNDATED","attributes":{"appStoreState":"PREPARE_FOR_SUBMISSION"}})",
                 versionRecord("DATED", "IN_REVIEW", "2020-01-01T00:00:00+02:00")}),
       "DATED"},
      {"dates compared as times, not texts", 200,
       dataList({versionRecord("EARLY", "WAITING_FOR_REVIEW", "2025-01-01T10:00:00+05:00"),
                 versionRecord("LATE", "PREPARE_FOR_SUBMISSION", "2025-01-01T08:00:00Z")}),
       "LATE"},
      {"a numeric id", 200, dataList({R"({"id":12,"attributes":{"appStoreState":"PREPARE_FOR_SUBMISSION"}})"}), "12"},
      {"versions answered 404", 404, "{}", std::nullopt},
  };
  for (const auto& c : cases) {
    ClientRig rig;
    rig.transport->push(c.status, c.versions);
    const auto version = ASCClient::screenshotCheckVersion(rig.client->fetchScreenshotVersions("t", "A1"));
    EXPECT_EQ(version ? std::optional<std::string>(version->versionId) : std::nullopt, c.chosen) << c.name;
  }
  WriteRig w;
  w.push(200, appsAnswer("A1", "com.example.app"));
  w.push(404, R"({"errors":[{"status":"404"}]})");
  try {
    w.client().listScreenshotSets("com.example.app");
    ADD_FAILURE();
  } catch (const ASCPushGateError& error) {
    EXPECT_EQ(error, ASCPushGateError(404, "no App Store version on 'com.example.app' to check screenshots on"));
  }
  ClientRig failing;
  failing.transport->push(401, R"({"errors":[{"title":"Unauthorized","detail":"expired"}]})");
  try {
    failing.client->fetchScreenshotVersions("t", "A1");
    ADD_FAILURE();
  } catch (const ASCHTTPError& error) {
    EXPECT_EQ(error, ASCHTTPError(401, "Unauthorized: expired"));
  }
}

TEST(ASCScreenshotSetsTests, TheCachedAppIdSavesTheLookupUnlessItIsEmpty) {
  for (const std::string cached : {"A1", ""}) {
    WriteRig w;
    IosStoreState state = IosStoreState::placeholder("com.example.app", true);
    state.appId = cached;
    w.client().updateCachedState("com.example.app", state);
    if (cached.empty()) w.push(200, appsAnswer("A1", "com.example.app"));
    w.push(200, dataList({versionRecord("PREP", "PREPARE_FOR_SUBMISSION", "2025-05-01T00:00:00Z")}));
    w.push(200, R"({"data":[]})");
    EXPECT_EQ(w.client().listScreenshotSets("com.example.app"), (AscScreenshotSetListing{"PREP", {}}));
    EXPECT_EQ(w.sent().front(), cached.empty() ? std::string(appsPath) : std::string(versionsPath));
  }
  WriteRig w;
  w.push(200, R"({"data":[{"type":"apps","id":"X","attributes":{"bundleId":"com.example.application"}}]})");
  try {
    w.client().listScreenshotSets("com.example.app");
    ADD_FAILURE();
  } catch (const ASCPushGateError& error) {
    EXPECT_EQ(error, ASCPushGateError(404, "no App Store Connect app found for bundleId 'com.example.app'"));
  }
}

TEST(ASCScreenshotSetsTests, PagingStopsAtForeignRepeatedOrTooManyLinks) {
  for (const std::string next : {"https://evil.example/v1/next", "http://api.test/v1/next", "https://api.test/v1/appScreenshotSets/S1/appScreenshots"}) {
    WriteRig w;
    w.push(200, shots({R"({"id":"a"})"}, "https://api.test/v1/appScreenshotSets/S1/appScreenshots"));
    w.push(200, shots({R"({"id":"b"})"}, next));
    w.push(200, shots({R"({"id":"never"})"}));
    EXPECT_EQ(w.client().listScreenshots("S1").size(), 2u) << next;
    EXPECT_EQ(w.transport().requestCount(), 2u) << next;
  }
  WriteRig w;
  int served = 0;
  w.transport().setResponder([&](const HTTPRequest&) {
    ++served;
    return FakeTransport::Answer(HTTPResponse{
        200, shots({R"({"id":"s)" + std::to_string(served) + "\"}"}, "https://api.test/v1/p?cursor=" + std::to_string(served)), {}});
  });
  EXPECT_EQ(w.client().listScreenshots("S1").size(), 50u);
  EXPECT_EQ(served, 50);
}

TEST(ASCScreenshotSetsTests, ReorderSendsTheWholeOrderInOnePatch) {
  {
    WriteRig w;
    w.push(204);
    w.client().reorderScreenshots("S1", {"c", "a", "b"});
    EXPECT_EQ(w.sent(), std::vector<std::string>{"PATCH /appScreenshotSets/S1/relationships/appScreenshots"});
    EXPECT_EQ(JSONValue::parse(w.request(0).body),
              JSONValue::parse(R"({"data":[{"type":"appScreenshots","id":"c"},{"type":"appScreenshots","id":"a"},{"type":"appScreenshots","id":"b"}]})"));
    EXPECT_EQ(headerValue(w.request(0), "Content-Type"), "application/json");
  }
  {
    WriteRig w;
    const std::string conflict = R"({"errors":[{"status":"409","code":"ENTITY_ERROR.RELATIONSHIP.INVALID","title":"Invalid"}]})";
    w.push(409, conflict);
    try {
      w.client().reorderScreenshots("S1", {"a"});
      ADD_FAILURE();
    } catch (const ASCWritePassthroughError& error) {
      EXPECT_EQ(error, ASCWritePassthroughError(409, "asc_patch_failed", conflict));
    }
  }
  {
    WriteRig w;
    w.push(503);
    w.push(200, "{}");
    w.client().reorderScreenshots("S/1", {"a"});
    EXPECT_EQ(w.sent(), (std::vector<std::string>{"PATCH /appScreenshotSets/S%2F1/relationships/appScreenshots",
                                                  "PATCH /appScreenshotSets/S%2F1/relationships/appScreenshots"}));
    EXPECT_EQ(w.rig.sleeps, std::vector<double>{2});
  }
}

// ---- Stored state updates ---------------------------------------------------------------------------------

TEST(ASCScreenshotSetsTests, UpdateWithoutCachedStateWritesAFreshState) {
  GermanBerlin german;
  WriteRig w;
  const Instant verified = ISODate::parse("2025-06-01T12:30:00.25Z").value();
  w.client().updateStoredState("com.example.app", [&](IosStoreState& state) {
    state.screenshotOrder = std::map<std::string, bool>{{"S1", true}, {"S2", false}};
    state.screenshotOrderVerifiedAt = verified;
  });
  const IosStoreState written =
      IosStoreState::decodeSidecar(readText(w.scratch.root() / "caches" / "asc-cache" / "com.example.app.json"));
  IosStoreState expected = IosStoreState::placeholder("com.example.app", true);
  expected.screenshotOrder = std::map<std::string, bool>{{"S1", true}, {"S2", false}};
  expected.screenshotOrderVerifiedAt = verified;
  EXPECT_EQ(written, expected);
  EXPECT_TRUE(written.ascApiKeyAvailable);
  EXPECT_NE(readText(w.scratch.root() / "caches" / "asc-cache" / "com.example.app.json").find("2025-06-01T12:30:00.250Z"),
            std::string::npos);
  EXPECT_EQ(w.client().cachedState("com.example.app"), expected);
}

TEST(ASCScreenshotSetsTests, UpdateOfAStateReadFromItsSidecar) {
  WriteRig w;
  IosStoreState onDisk = IosStoreState::placeholder("team/app", true);
  onDisk.appId = "A1";
  writeText(w.scratch.root() / "caches" / "asc-cache" / "team_app.json", onDisk.encodedSidecar());
  ASSERT_TRUE(w.client().cachedState("team/app")->cachedFromDisk);

  w.client().updateStoredState("team/app", [](IosStoreState& state) {
    state.twSeenStateHash = "abc";
    state.cachedFromDisk = true;  // the update clears it whatever the change did
  });
  const auto state = w.client().cachedState("team/app");
  EXPECT_FALSE(state->cachedFromDisk);
  EXPECT_EQ(state->appId, "A1");
  EXPECT_EQ(state->twSeenStateHash, "abc");
  const auto sidecar = IosStoreState::decodeSidecar(readText(w.scratch.root() / "caches" / "asc-cache" / "team_app.json"));
  EXPECT_EQ(sidecar.twSeenStateHash, "abc");
  EXPECT_FALSE(sidecar.cachedFromDisk);
}

TEST(ASCScreenshotSetsTests, UpdateRestartsFreshnessAndSurvivesAnUnwritableFolder) {
  {
    WriteRig w;
    w.client().updateStoredState("com.example.app", [](IosStoreState& state) { state.appId = "A1"; });
    w.rig.advance(3500);
    w.client().updateStoredState("com.example.app", [](IosStoreState&) {});
    w.rig.advance(3500);
    EXPECT_FALSE(w.client().cachedState("com.example.app")->cachedFromDisk) << "the no-op update restarted the entry";
    w.rig.advance(200);
    EXPECT_TRUE(w.client().cachedState("com.example.app")->cachedFromDisk);
  }
  {
    LogLines log;
    Scratch scratch;
    writeText(scratch.root() / "not-a-folder", "x");
    ClientRig rig(scratch.root() / "not-a-folder");
    rig.client->updateStoredState("com.example.app", [](IosStoreState& state) { state.twSeenStateHash = "h1"; });
    EXPECT_EQ(rig.client->cachedState("com.example.app")->twSeenStateHash, "h1");
    const std::string logged = log.text();
    EXPECT_NE(logged.find("asc-cache sidecar update failed for com.example.app:"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("asc-cache sidecar update failed", logged.find("asc-cache sidecar update failed") + 1), std::string::npos);
  }
}

}  // namespace
}  // namespace tw
