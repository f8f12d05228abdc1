#include <gtest/gtest.h>

#include "ASCWriteTestSupport.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"

namespace tw {
namespace {

using namespace asctest;
using C = HTTPTransportError::Code;

const std::string liveAndNext = dataList({versionRecord("LIVE", "READY_FOR_SALE", "2025-05-01T00:00:00Z"),
                                          versionRecord("NEXT", "PREPARE_FOR_SUBMISSION", "2025-06-01T00:00:00Z")});

std::string iconVersion(const std::string& templateURL) {
  return R"({"data":{"type":"appStoreVersions","id":"V","attributes":{"storeIcon":{"templateUrl":")" + templateURL +
         R"(","width":1024,"height":1024}}}})";
}

const std::string cdnTemplate = "https://is1-ssl.mzstatic.com/image/thumb/Purple/v4/ab/cd/AppIcon.png/{w}x{h}{c}.{f}";

TEST(ASCStoreIconTests, IconOfTheChosenVersionIsDownloadedWithoutTheToken) {
  for (const std::string mode : {"live", "editable"}) {
    WriteRig w;
    w.push(200, appsAnswer("A1", "com.example.app"));
    w.push(200, liveAndNext);
    w.push(200, iconVersion(cdnTemplate));
    w.push(200, std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
    const auto icon = w.client().fetchStoreIcon("com.example.app", mode);
    EXPECT_EQ(icon, std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
    const auto sent = w.sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2], "GET /appStoreVersions/" + std::string(mode == "live" ? "LIVE" : "NEXT") +
                           "?fields%5BappStoreVersions%5D=storeIcon");
    EXPECT_EQ(sent[3], "GET https://is1-ssl.mzstatic.com/image/thumb/Purple/v4/ab/cd/AppIcon.png/1024x1024bb.png");
    const HTTPRequest download = w.request(3);
    EXPECT_TRUE(download.headers.empty()) << "no Authorization header leaves for the image host";
    EXPECT_EQ(download.timeout, std::chrono::seconds(20));
    EXPECT_EQ(w.rig.counted(), 3) << "the download is not counted";
  }
}

TEST(ASCStoreIconTests, NothingToFetchGivesNothing) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> answers;
  };
  const std::vector<Case> cases = {
      {"no app", {{200, R"({"data":[]})"}}},
      {"no editable version", {{200, appsAnswer("A1", "com.example.app")}, {200, dataList({versionRecord("L", "READY_FOR_SALE", "2025-01-01T00:00:00Z")})}}},
      {"version read fails", {{200, appsAnswer("A1", "com.example.app")}, {200, liveAndNext}, {404, "{}"}}},
      {"no storeIcon", {{200, appsAnswer("A1", "com.example.app")}, {200, liveAndNext}, {200, R"({"data":{"id":"NEXT","attributes":{}}})"}}},
      {"empty template", {{200, appsAnswer("A1", "com.example.app")}, {200, liveAndNext}, {200, iconVersion("")}}},
      {"template is not a link", {{200, appsAnswer("A1", "com.example.app")}, {200, liveAndNext}, {200, iconVersion("not a link {w}")}}},
      // The address comes from the answer: only https from a named host is fetched.
      {"file address", {{200, appsAnswer("A1", "com.example.app")}, {200, liveAndNext}, {200, iconVersion("file:///etc/passwd")}}},
      {"plain http", {{200, appsAnswer("A1", "com.example.app")}, {200, liveAndNext}, {200, iconVersion("http://is1-ssl.mzstatic.com/{w}.png")}}},
      {"another scheme", {{200, appsAnswer("A1", "com.example.app")}, {200, liveAndNext}, {200, iconVersion("ftp://is1-ssl.mzstatic.com/{w}.png")}}},
  };
  for (const auto& c : cases) {
    WriteRig w;
    for (const auto& [status, body] : c.answers) w.push(status, body);
    EXPECT_EQ(w.client().fetchStoreIcon("com.example.app", "editable"), std::nullopt) << c.name;
    EXPECT_EQ(w.transport().requestCount(), c.answers.size()) << c.name << ": no download";
  }
}

TEST(ASCStoreIconTests, DownloadAnswers) {
  {
    WriteRig w;
    w.push(200, appsAnswer("A1", "com.example.app"));
    w.push(200, liveAndNext);
    w.push(200, iconVersion(cdnTemplate));
    w.push(404, "not here");
    EXPECT_EQ(w.client().fetchStoreIcon("com.example.app", "editable"), std::nullopt);
    EXPECT_EQ(w.transport().requestCount(), 4u);
  }
  {
    WriteRig w;
    w.push(200, appsAnswer("A1", "com.example.app"));
    w.push(200, liveAndNext);
    w.push(200, iconVersion(cdnTemplate));
    w.transport().pushError(C::cannotConnectToHost);
    EXPECT_THROW(w.client().fetchStoreIcon("com.example.app", "editable"), HTTPTransportError);
    EXPECT_EQ(w.transport().requestCount(), 4u) << "the download is sent once";
  }
}

TEST(ASCStoreIconTests, DisplayTypeForFolder) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"iphone-6-9", "APP_IPHONE_69"}, {"mac", "APP_DESKTOP"},          {"ipad-13", "APP_IPAD_PRO_3GEN_13"},
      {"apple-tv", "APP_APPLE_TV"},    {"iphone-6.9", std::nullopt},    {"Mac", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [folder, type] : cases) EXPECT_EQ(ASCClient::displayTypeForFolder(folder), type) << folder;
}

}  // namespace
}  // namespace tw
