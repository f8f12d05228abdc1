#pragma once
#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <spdlog/sinks/ostream_sink.h>
#include <stdlib.h>

#include <array>
#include <cctype>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <variant>

#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TWCore/APICounter.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/TWLog.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"
#include "tests/support/FakeTransport.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::playtest {

// A fresh folder per test.
class Scratch : public testsupport::TempFolder {
 public:
  Scratch() : TempFolder("tw-play") {}
};

using testsupport::headerValue;
using testsupport::readText;
using testsupport::writeText;

using testsupport::FakeTransport;
using testsupport::LoopbackServer;
using testsupport::TestCertificate;

inline constexpr const char* apiBase = "https://play.test/androidpublisher/v3";
inline constexpr const char* bearer = "ya29.test-bearer-token-0123456789";

// Answers by method and path (after the API base, query included). Each route serves its queued
// answers in order and repeats the last one; an unknown route answers 404.
class PlayRoutes {
 public:
  using Answer = FakeTransport::Answer;

  void add(const std::string& method, const std::string& path, std::int64_t status, std::string body = "{}") {
    add(method, path, Answer(HTTPResponse{status, std::move(body), {}}));
  }
  void add(const std::string& method, const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    routes_[method + " " + path].push_back(std::move(answer));
  }
  // Replaces whatever the route had queued.
  void set(const std::string& method, const std::string& path, std::int64_t status, std::string body = "{}") {
    std::lock_guard lock(mutex_);
    routes_[method + " " + path] = {Answer(HTTPResponse{status, std::move(body), {}})};
  }
  void addJSON(const std::string& method, const std::string& path, const JSONValue& body) {
    add(method, path, 200, body.encoded());
  }

  FakeTransport::Answer answer(const HTTPRequest& request, const std::string& base) {
    std::string path = request.url.rfind(base, 0) == 0 ? request.url.substr(base.size()) : request.url;
    std::lock_guard lock(mutex_);
    auto found = routes_.find(request.method + " " + path);
    if (found == routes_.end() || found->second.empty()) return HTTPResponse{404, R"({"error":{"message":"no route"}})", {}};
    Answer answer = found->second.front();
    if (found->second.size() > 1) found->second.pop_front();
    return answer;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::deque<Answer>> routes_;
};

// A Play client over a routed fake transport, hand-driven clocks, recorded waits and a key file.
struct PlayRig {
  Scratch scratch;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  PlayRoutes routes;
  std::mutex clockMutex;
  double monoNow = 1000;
  Instant wallNow = Instant(std::chrono::seconds(1'760'000'000));
  std::shared_ptr<APICounter> counter = std::make_shared<APICounter>([this] { return wall(); }, [this] { return mono(); });
  std::mutex sleepMutex;
  std::vector<double> sleeps;
  std::optional<std::string> keyPath;
  std::atomic<int> tokenRequests{0};
  std::unique_ptr<PlayClient> client;

  PlayRig() {
    keyPath = (scratch.root() / "play-key.json").string();
    writeText(*keyPath, "{}");
    transport->setResponder([this](const HTTPRequest& request) { return routes.answer(request, apiBase); });
    PlayEndpoints endpoints;
    endpoints.apiBase = apiBase;
    client = std::make_unique<PlayClient>(
        transport,
        [this](const std::string&, const std::vector<std::string>&, std::stop_token) {
          ++tokenRequests;
          return std::string(bearer);
        },
        counter, cacheDir(), [this] { return keyPath; }, [this] { return mono(); }, [this] { return wall(); },
        [this](double seconds, std::stop_token) {
          std::lock_guard lock(sleepMutex);
          sleeps.push_back(seconds);
        },
        endpoints);
  }

  std::filesystem::path cacheDir() const { return scratch.root() / "caches" / "play-cache"; }
  double mono() {
    std::lock_guard lock(clockMutex);
    return monoNow;
  }
  Instant wall() {
    std::lock_guard lock(clockMutex);
    return wallNow;
  }
  void advance(double seconds) {
    std::lock_guard lock(clockMutex);
    monoNow += seconds;
    wallNow += std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds));
  }
  std::int64_t counted() { return counter->snapshot().playLifetime; }
  std::vector<std::string> requestLines() const {
    std::vector<std::string> lines;
    for (const auto& request : transport->requests()) {
      std::string path = request.url.rfind(apiBase, 0) == 0 ? request.url.substr(std::string(apiBase).size()) : request.url;
      lines.push_back(request.method + " " + path);
    }
    return lines;
  }
  std::vector<double> recordedSleeps() {
    std::lock_guard lock(sleepMutex);
    return sleeps;
  }
};

using testsupport::LogCapture;

}  // namespace tw::playtest
