#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"

#include <gtest/gtest.h>
#include <time.h>

#include <clocale>

namespace tw {
namespace {

using namespace std::chrono;

Instant parsed(const char* text) { return *ISODate::parse(text); }

TEST(IosStoreStateTests, EmptyObjectDecodesToDefaults) {
  const IosStoreState state = IosStoreState::fromJSON(JSONValue::parse("{}"));
  EXPECT_EQ(state, IosStoreState{});
  EXPECT_FALSE(state.bundleId);
  EXPECT_TRUE(state.ascApiKeyAvailable);
  EXPECT_FALSE(state.cachedFromDisk);
  EXPECT_FALSE(state.rateLimited);
  EXPECT_EQ(IosStoreState::fromJSON(JSONValue::parse(R"({"ascApiKeyAvailable":null,"error":null,"testflightBuilds":null})")),
            IosStoreState{});
  EXPECT_FALSE(IosStoreState::fromJSON(JSONValue::parse(R"({"ascApiKeyAvailable":false})")).ascApiKeyAvailable);
}

TEST(IosStoreStateTests, AbsentFieldsAreLeftOutWhenEncoding) {
  const JSONValue json = IosStoreState{}.toJSON();
  std::vector<std::string> keys;
  for (const auto& [key, value] : *json.objectValue()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"appStoreVersions", "ascApiKeyAvailable", "cachedFromDisk", "metadataLocales",
                                            "rateLimited", "screenshotDeviceClasses", "testflightBuilds"}));
  IosStoreState withEmptyUploads;
  withEmptyUploads.buildUploads = std::vector<ASCBuildUpload>{};
  EXPECT_EQ(withEmptyUploads.encodedSidecar().find("\"buildUploads\":[]") != std::string::npos, true);
}

TEST(IosStoreStateTests, FullStateSurvivesTheSidecarRoundTrip) {
  IosStoreState state;
  state.bundleId = "com.example/app";
  state.appId = "1234567890";
  state.fetchedAt = parsed("2026-03-01T08:15:30.250Z");
  state.testflightBuilds = {TestFlightBuild{"1.2.0", "b1", "x", "42", "VALID", parsed("2026-02-01T10:00:00Z"),
                                            parsed("2026-05-01T10:00:00Z"), false}};
  state.appStoreVersions = {AppStoreVersion{"v1", "1.2.0", "READY_FOR_SALE", "MANUAL", parsed("2026-01-01T00:00:00Z"), std::nullopt}};
  state.metadataLocales = {"de-DE", "en-US"};
  state.screenshotDeviceClasses = {"ipad-13", "iphone-6-9"};
  state.nextSyncAt = parsed("2026-03-01T08:16:30Z");
  state.rateLimited = true;
  state.ascApiKeyAvailable = false;
  state.error = "ASC HTTP 503";
  state.screenshotOrder = std::map<std::string, bool>{{"en-US/iphone-6-9", true}, {"de-DE/ipad-13", false}};
  state.screenshotOrderVerifiedAt = parsed("2026-02-28T12:00:00.5Z");
  state.twSeenStateHash = "abc";
  ASCBuildUpload upload;
  upload.id = "u1";
  upload.platform = "IOS";
  upload.state = "FAILED";
  upload.errors = {ASCBuildUpload::Issue{"90000", "bad binary"}};
  state.buildUploads = std::vector<ASCBuildUpload>{upload};

  const std::string sidecar = state.encodedSidecar();
  EXPECT_EQ(sidecar.find('\n'), std::string::npos);
  EXPECT_NE(sidecar.find("\"bundleId\":\"com.example/app\""), std::string::npos) << "slashes stay unescaped";
  EXPECT_NE(sidecar.find("\"fetchedAt\":\"2026-03-01T08:15:30.250Z\""), std::string::npos);
  EXPECT_EQ(IosStoreState::decodeSidecar(sidecar), state);

  IosStoreState other = state;
  other.cachedFromDisk = true;
  EXPECT_NE(other, state);
}

TEST(IosStoreStateTests, InstantsReadInEveryFormAndWriteInUTCMilliseconds) {
  const char* previousLocale = setlocale(LC_ALL, nullptr);
  const std::string savedLocale = previousLocale ? previousLocale : "C";
  const char* previousTZ = getenv("TZ");
  const std::optional<std::string> savedTZ = previousTZ ? std::optional<std::string>(previousTZ) : std::nullopt;
  setlocale(LC_ALL, "de_DE.UTF-8");
  setenv("TZ", "Europe/Berlin", 1);
  tzset();

  const auto build = TestFlightBuild::fromJSON(JSONValue::parse(R"({"buildId":"b","uploadedDate":"2026-03-01T08:15:30Z"})"));
  EXPECT_EQ(build.toJSON()["uploadedDate"]->stringValue(), "2026-03-01T08:15:30.000Z");
  const auto offset = TestFlightBuild::fromJSON(JSONValue::parse(R"({"buildId":"b","uploadedDate":"2026-03-01T09:15:30.250+01:00"})"));
  EXPECT_EQ(offset.toJSON()["uploadedDate"]->stringValue(), "2026-03-01T08:15:30.250Z");
  const auto noZone = TestFlightBuild::fromJSON(JSONValue::parse(R"({"buildId":"b","uploadedDate":"2026-03-01T08:15:30"})"));
  EXPECT_EQ(noZone.toJSON()["uploadedDate"]->stringValue(), "2026-03-01T08:15:30.000Z");

  setlocale(LC_ALL, savedLocale.c_str());
  if (savedTZ) setenv("TZ", savedTZ->c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(IosStoreStateTests, MalformedDocumentsDoNotDecode) {
  for (const char* text : {
           R"({"testflightBuilds":[{"buildId":"a"},{"marketingVersion":"1.0"}]})",
           R"({"appStoreVersions":[{"versionString":"1.0"}]})",
           R"({"fetchedAt":"yesterday"})",
           R"({"bundleId":42})",
           R"({"metadataLocales":"en-US"})",
           R"({"metadataLocales":["en-US",1]})",
           R"({"rateLimited":1})",
           R"({"screenshotOrder":{"a":"yes"}})",
           R"({"buildUploads":[{"platform":"IOS"}]})",
           R"([])",
       }) {
    EXPECT_ANY_THROW(IosStoreState::decodeSidecar(text)) << text;
  }
  EXPECT_ANY_THROW(IosStoreState::decodeSidecar("not json"));
  EXPECT_NO_THROW(IosStoreState::decodeSidecar(R"({"unknownKey":{"x":1}})"));
}

TEST(IosStoreStateTests, PlaceholderCarriesTheNoKeyMessage) {
  const auto noKey = IosStoreState::placeholder("com.a", false);
  EXPECT_EQ(noKey.bundleId, "com.a");
  EXPECT_EQ(noKey.error, "no ASC API key configured");
  EXPECT_FALSE(noKey.ascApiKeyAvailable);
  EXPECT_EQ(IosStoreState::placeholder("com.a", true).error, std::nullopt);
}

TEST(IosStoreStateTests, DisplayTypesNormalise) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"APP_IPHONE_67", "iphone-67"}, {"app_desktop", "mac"},           {"APP_APPLE_WATCH_SERIES_7", "apple-watch-7"},
      {"iphone-6-9", "iphone-6-9"},   {"APP_IPAD_PRO_3GEN_129", "ipad-pro-3gen-129"}, {"IMESSAGE_APP_IPHONE_65", "imessage-app-iphone-65"},
      {"APP_IPHONE_69", "iphone-6-9"},
  };
  for (const auto& [type, deviceClass] : cases) EXPECT_EQ(IosStoreState::normalizeDisplayType(type), deviceClass) << type;
  EXPECT_EQ(IosStoreState::displayTypeTable().size(), 9u);
}

}  // namespace
}  // namespace tw
