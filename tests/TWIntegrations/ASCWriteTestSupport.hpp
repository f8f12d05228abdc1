#pragma once
#include <clocale>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>

#include "ASCTestSupport.hpp"
#include "TWCore/TWLog.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw::asctest {

inline const KeyPair& writeTestKey() {
  static const KeyPair key = generateP256();
  return key;
}

// LC_ALL=de_DE.UTF-8 and TZ=Europe/Berlin until the end of the scope.
class GermanBerlin {
 public:
  GermanBerlin() {
    if (const char* tz = getenv("TZ")) oldZone_ = tz;
    oldLocale_ = setlocale(LC_ALL, nullptr);
    setlocale(LC_ALL, "de_DE.UTF-8");
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  ~GermanBerlin() {
    setlocale(LC_ALL, oldLocale_.c_str());
    if (oldZone_) {
      setenv("TZ", oldZone_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  GermanBerlin(const GermanBerlin&) = delete;
  GermanBerlin& operator=(const GermanBerlin&) = delete;

 private:
  std::string oldLocale_;
  std::optional<std::string> oldZone_;
};

// Collects what the log channels write while it lives.
class LogLines {
 public:
  LogLines() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) { TWLog::sinks()->add_sink(sink_); }
  ~LogLines() { TWLog::sinks()->remove_sink(sink_); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  std::string text() {
    sink_->flush();
    return stream_.str();
  }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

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
