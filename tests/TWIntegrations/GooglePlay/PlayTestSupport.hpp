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

namespace tw::playtest {

// A fresh folder per test.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw-play-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = std::filesystem::canonical(pattern);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::optional<std::string> headerValue(const HTTPRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.headers)
    if (key == name) return value;
  return std::nullopt;
}

// The scripted transport: every request recorded and answered by the responder.
class FakeTransport : public HTTPTransport {
 public:
  using Answer = std::variant<HTTPResponse, HTTPTransportError>;
  using Responder = std::function<Answer(const HTTPRequest&)>;

  void setResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }

  HTTPResponse send(const HTTPRequest& request, std::stop_token) override {
    Responder responder;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      responder = responder_;
    }
    if (!responder) throw HTTPTransportError(HTTPTransportError::Code::other, "fake transport has no responder");
    Answer answer = responder(request);
    if (auto* error = std::get_if<HTTPTransportError>(&answer)) throw *error;
    return std::get<HTTPResponse>(answer);
  }

  std::vector<HTTPRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  HTTPRequest request(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return requests_.at(index);
  }
  std::size_t requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<HTTPRequest> requests_;
  Responder responder_;
};

// A self-signed certificate for 127.0.0.1, made in memory.
struct TestCertificate {
  X509* certificate = nullptr;
  EVP_PKEY* key = nullptr;
  std::string certificatePEM;

  TestCertificate() {
    key = EVP_EC_gen("P-256");
    certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600L * 24);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    for (const auto& ext : {std::array<const char*, 2>{"subjectAltName", "IP:127.0.0.1"},
                            std::array<const char*, 2>{"basicConstraints", "critical,CA:TRUE"}}) {
      X509_EXTENSION* extension = X509V3_EXT_conf(nullptr, &context, ext[0], ext[1]);
      X509_add_ext(certificate, extension, -1);
      X509_EXTENSION_free(extension);
    }
    X509_sign(certificate, key, EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    certificatePEM.assign(data, static_cast<std::size_t>(length));
    BIO_free(bio);
  }
  ~TestCertificate() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;
};

// An HTTPS server on 127.0.0.1 and an ephemeral port; every request is recorded and answered by
// the handler.
class LoopbackServer {
 public:
  struct Seen {
    std::string method;
    std::string path;  // with the query, as sent
    std::map<std::string, std::string> headers;  // lower-cased names
    std::string body;
  };
  struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
  };
  using Handler = std::function<Reply(const Seen&)>;

  explicit LoopbackServer(Handler handler)
      : server_(certificate_.certificate, certificate_.key), handler_(std::move(handler)) {
    auto serve = [this](const httplib::Request& request, httplib::Response& response) {
      Seen seen;
      seen.method = request.method;
      seen.path = request.target;
      for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        seen.headers[lower] = value;
      }
      seen.body = request.body;
      {
        std::lock_guard lock(mutex_);
        seen_.push_back(seen);
      }
      const Reply reply = handler_(seen);
      response.status = reply.status;
      response.set_content(reply.body, reply.contentType.c_str());
    };
    server_.Get(".*", serve);
    server_.Post(".*", serve);
    server_.Put(".*", serve);
    server_.Delete(".*", serve);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback server could not bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~LoopbackServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string root() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // The real libcurl transport, trusting only this server's certificate.
  std::shared_ptr<HTTPTransport> transport() const {
    CurlHTTPTransport::Options options;
    options.trustedCertificatesPEM = certificate_.certificatePEM;
    return std::make_shared<CurlHTTPTransport>(options);
  }

 private:
  TestCertificate certificate_;
  httplib::SSLServer server_;
  Handler handler_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
};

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

// Collects what the log channels write while it lives.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) { TWLog::sinks()->add_sink(sink_); }
  ~LogCapture() { TWLog::sinks()->remove_sink(sink_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() {
    sink_->flush();
    return stream_.str();
  }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace tw::playtest
