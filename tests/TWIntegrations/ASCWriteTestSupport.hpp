#pragma once
#include <clocale>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>

#include "ASCTestSupport.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestLocale.hpp"
#include "TWCore/TWLog.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw::asctest {

inline const KeyPair& writeTestKey() {
  static const KeyPair key = generateP256();
  return key;
}

using testsupport::GermanBerlin;
using LogLines = testsupport::LogCapture;

// A client with a configured key file in a fresh folder; answers are queued on the fake transport.
struct WriteRig {
  Scratch scratch;
  ClientRig rig{scratch.root() / "caches" / "asc-cache"};

  WriteRig() {
    rig.keyPath = P8Keystore::writeKey("ABCDE12345", "issuer-0001", writeTestKey().privatePEM, scratch.root() / "keys").path;
  }
  ASCClient& client() { return *rig.client; }
  FakeTransport& transport() { return *rig.transport; }
  void push(std::int64_t status, std::string body = {}) { rig.transport->push(status, std::move(body)); }
  // Method and address below the API base of every request sent, in order.
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    const std::string base = ClientRig::base;
    for (const auto& request : rig.transport->requests()) {
      std::string url = request.url;
      if (url.rfind(base, 0) == 0) url = url.substr(base.size());
      lines.push_back(request.method + " " + url);
    }
    return lines;
  }
  HTTPRequest request(std::size_t index) const { return rig.transport->requests().at(index); }
};

// The answer of the app lookup for one app.
inline std::string appsAnswer(const std::string& appId, const std::string& bundleId) {
  return R"({"data":[{"type":"apps","id":")" + appId + R"(","attributes":{"bundleId":")" + bundleId +
         R"("}}],"links":{"self":"https://api.test/v1/apps"}})";
}

inline std::string versionRecord(const std::string& id, const std::string& state, const std::string& created) {
  return R"({"type":"appStoreVersions","id":")" + id + R"(","attributes":{"versionString":"1.0","appStoreState":")" + state +
         R"(","createdDate":")" + created + R"("}})";
}

inline std::string dataList(const std::vector<std::string>& records) {
  std::string text = R"({"data":[)";
  for (std::size_t i = 0; i < records.size(); ++i) text += (i ? "," : "") + records[i];
  return text + "]}";
}

inline const char* const appsPath = "GET /apps?filter%5BbundleId%5D=com.example.app&limit=200";
inline const char* const versionsPath =
    "GET /apps/A1/appStoreVersions?limit=50&fields%5BappStoreVersions%5D=versionString,appStoreState,createdDate";

}  // namespace tw::asctest
