#include <gtest/gtest.h>

#include "ASCTestSupport.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"

namespace tw {
namespace {

using asctest::ClientRig;

TEST(ASCReadsTests, AppIdLookupTakesTheExactBundleId) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::optional<std::string> appId;
  };
  const std::vector<Case> cases = {
      {"prefix first, exact second", 200,
       R"({"data":[{"type":"apps","id":"1","attributes":{"bundleId":"com.a.app.pro"}},{"type":"apps","id":"2","attributes":{"bundleId":"com.a.app"}}]})",
       "2"},
      {"case counts", 200, R"({"data":[{"type":"apps","id":"1","attributes":{"bundleId":"COM.A.APP"}}]})", std::nullopt},
      {"no attributes: no id", 200, R"({"data":[{"type":"apps","id":"7"},{"type":"apps","id":"8"}]})", std::nullopt},
      {"numeric id is no id", 200, R"({"data":[{"type":"apps","id":7}]})", std::nullopt},
      {"empty list", 200, R"({"data":[]})", std::nullopt},
      {"one element not an object", 200, R"({"data":[{"id":"1","attributes":{"bundleId":"com.a.app"}},"x"]})", std::nullopt},
      {"not json", 200, "<html>", std::nullopt},
      {"404", 404, R"({"errors":[{"status":"404","title":"Not found"}]})", std::nullopt},
  };
  for (const auto& c : cases) {
    ClientRig rig;
    rig.transport->push(c.status, c.body);
    EXPECT_EQ(rig.client->appIdForBundleId("t", "com.a.app"), c.appId) << c.name;
  }
  ClientRig rig;
  rig.transport->push(401, R"({"errors":[{"status":"401","code":"NOT_AUTHORIZED","title":"Authentication credentials are missing or invalid.","detail":"Provide a properly configured and signed bearer token."}]})");
  try {
    rig.client->appIdForBundleId("t", "com.a.app");
    ADD_FAILURE();
  } catch (const ASCHTTPError& error) {
    EXPECT_EQ(error, ASCHTTPError(401, "Authentication credentials are missing or invalid.: Provide a properly configured and signed bearer token."));
  }
}

TEST(ASCReadsTests, TestFlightBuildsJoinTheirPreReleaseVersions) {
  ClientRig rig;
  rig.transport->push(200, R"({
    "data": [
      {"type":"builds","id":"b1","attributes":{"version":"42","uploadedDate":"2026-02-01T10:00:00.000+00:00",
        "expirationDate":"2026-05-02T10:00:00Z","processingState":"VALID","usesNonExemptEncryption":false},
        "relationships":{"preReleaseVersion":{"data":{"type":"preReleaseVersions","id":"p1"}}}},
      {"type":"builds","id":"b2","attributes":{"version":43,"uploadedDate":"last tuesday"},
        "relationships":{"preReleaseVersion":{"data":{"type":"preReleaseVersions","id":"missing"}}}},
      {"type":"builds","id":"b3"}
    ],
    "included": [
      {"type":"builds","id":"p1","attributes":{"version":"9.9"}},
      {"type":"preReleaseVersions","id":"p1","attributes":{"version":"1.2.0"}}
    ],
    "links": {"self":"https://api.test/v1/builds"}})");
  const auto builds = rig.client->fetchTestFlightBuilds("t", "A1");
  ASSERT_EQ(builds.size(), 3u);
  EXPECT_EQ(builds[0], (TestFlightBuild{"1.2.0", "b1", std::nullopt, "42", "VALID", *ISODate::parse("2026-02-01T10:00:00Z"),
                                        *ISODate::parse("2026-05-02T10:00:00Z"), false}));
  EXPECT_EQ(builds[1].buildNumber, "43");
  EXPECT_EQ(builds[1].marketingVersion, std::nullopt);
  EXPECT_EQ(builds[1].uploadedDate, std::nullopt);
  TestFlightBuild bare;
  bare.buildId = "b3";
  EXPECT_EQ(builds[2], bare);
  for (const auto& build : builds) EXPECT_EQ(build.version, std::nullopt);
}

TEST(ASCReadsTests, BuildsAndVersionsFailOnErrorStatusesAndAreEmptyOn404) {
  ClientRig rig;
  rig.transport->push(404, "");
  rig.transport->push(404, "");
  EXPECT_TRUE(rig.client->fetchTestFlightBuilds("t", "A1").empty());
  EXPECT_TRUE(rig.client->fetchAppStoreVersions("t", "A1").empty());
  rig.transport->push(403, R"({"errors":[{"title":"Forbidden","detail":"No access"}]})");
  EXPECT_THROW(rig.client->fetchAppStoreVersions("t", "A1"), ASCHTTPError);
}

TEST(ASCReadsTests, VersionsComeNewestFirstAndAtMostTen) {
  std::string data;
  for (int day = 1; day <= 12; ++day) {
    if (!data.empty()) data += ",";
    data += R"({"type":"appStoreVersions","id":"v)" + std::to_string(day) + R"(","attributes":{"versionString":"1.)" +
            std::to_string(day) + R"(","createdDate":"2026-01-)" + (day < 10 ? "0" : "") + std::to_string(day) +
            R"(T00:00:00-08:00"}})";
  }
  data = R"({"type":"appStoreVersions","id":"undated","attributes":{"appStoreState":"PREPARE_FOR_SUBMISSION"}},)" + data;
  ClientRig rig;
  rig.transport->push(200, "{\"data\":[" + data + "]}");
  const auto versions = rig.client->fetchAppStoreVersions("t", "A1");
  ASSERT_EQ(versions.size(), 10u);
  EXPECT_EQ(versions.front().versionId, "v12");
  EXPECT_EQ(versions.back().versionId, "v3");

  ClientRig few;
  few.transport->push(200, R"({"data":[{"id":"undated"},{"id":"old","attributes":{"createdDate":"2025-01-01T00:00:00Z"}},{"id":"second-undated"}]})");
  const auto some = few.client->fetchAppStoreVersions("t", "A1");
  ASSERT_EQ(some.size(), 3u);
  EXPECT_EQ(some[0].versionId, "old");
  EXPECT_EQ(some[1].versionId, "undated");
  EXPECT_EQ(some[2].versionId, "second-undated");
}

TEST(ASCReadsTests, LocalesAreSortedKeepRepeatsAndIgnoreOtherStatuses) {
  ClientRig rig;
  rig.transport->push(200, R"({"data":[{"id":"1","attributes":{"locale":"en-US"}},{"id":"2","attributes":{"locale":"de-DE"}},
                                       {"id":"3"},{"id":"4","attributes":{"locale":"en-US"}}]})");
  EXPECT_EQ(rig.client->fetchMetadataLocales("t", "V1"), (std::vector<std::string>{"de-DE", "en-US", "en-US"}));
  for (int status : {201, 204, 401, 403, 404}) {
    rig.transport->push(status, R"({"data":[{"id":"1","attributes":{"locale":"en-US"}}]})");
    EXPECT_TRUE(rig.client->fetchMetadataLocales("t", "V1").empty()) << status;
  }
}

TEST(ASCReadsTests, DeviceClassesComeFromIncludedSetsOnce) {
  ClientRig rig;
  rig.transport->push(200, R"({"data":[{"id":"L1","attributes":{"screenshotDisplayType":"APP_TV"}}],
    "included":[{"type":"appScreenshotSets","id":"s1","attributes":{"screenshotDisplayType":"APP_IPHONE_67"}},
                {"type":"appScreenshotSets","id":"s2","attributes":{"screenshotDisplayType":"app_desktop"}},
                {"type":"appScreenshotSets","id":"s3","attributes":{"screenshotDisplayType":"APP_APPLE_WATCH_SERIES_7"}},
                {"type":"appScreenshotSets","id":"s4","attributes":{"screenshotDisplayType":"APP_IPHONE_67"}},
                {"type":"appPreviewSets","id":"p1","attributes":{"screenshotDisplayType":"APP_IPAD_PRO_3GEN_13"}}]})");
  EXPECT_EQ(rig.client->fetchScreenshotDeviceClasses("t", "V1"), (std::vector<std::string>{"apple-watch-7", "iphone-67", "mac"}));
  rig.transport->push(404, "");
  EXPECT_TRUE(rig.client->fetchScreenshotDeviceClasses("t", "V1").empty());
}

TEST(ASCReadsTests, BuildUploadsAreSortedAndEveryFailedStatusThrows) {
  ClientRig rig;
  rig.transport->push(200, R"({"data":[
    {"type":"buildUploads","id":"u1","attributes":{"cfBundleShortVersionString":"1.0","cfBundleVersion":"1","platform":"IOS",
      "uploadedDate":"2026-01-01T00:00:00Z","state":{"state":"COMPLETE","errors":[],"warnings":[{"code":"W1","description":"Missing icon"}]}}},
    {"type":"buildUploads","id":"u2","attributes":{"uploadedDate":"2026-02-01T00:00:00Z","state":{"state":"FAILED","errors":[{"code":"E1","message":"Invalid binary"}]}}}
  ]})");
  const auto uploads = rig.client->fetchBuildUploads("t", "A1");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].id, "u2");
  EXPECT_EQ(uploads[0].errors, (std::vector<ASCBuildUpload::Issue>{{"E1", "Invalid binary"}}));
  EXPECT_EQ(uploads[1].version, "1.0");
  EXPECT_EQ(uploads[1].buildNumber, "1");
  EXPECT_EQ(uploads[1].warnings, (std::vector<ASCBuildUpload::Issue>{{"W1", "Missing icon"}}));
  rig.transport->push(404, "");
  EXPECT_THROW(rig.client->fetchBuildUploads("t", "A1"), ASCHTTPError);
}

}  // namespace
}  // namespace tw
