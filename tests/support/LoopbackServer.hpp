#pragma once
#include <httplib.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TWIntegrations/Http/HTTPTransport.hpp"
#include "tests/support/TestCrypto.hpp"

namespace tw::testsupport {

// An HTTPS server on 127.0.0.1 and an ephemeral port, with a certificate made for the test.
// Every request is recorded and answered by the handler. The test binary links cpp-httplib.
class LoopbackServer {
 public:
  struct Seen {
    std::string method;
    std::string path;                            // with the query, as sent
    std::map<std::string, std::string> headers;  // lower-cased names
    std::string body;
  };
  struct Reply {
    Reply(int status = 200, std::string body = {}, std::string contentType = "application/json",
          std::vector<std::pair<std::string, std::string>> headers = {})
        : status(status), body(std::move(body)), contentType(std::move(contentType)), headers(std::move(headers)) {}

    int status;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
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
      for (const auto& [name, value] : reply.headers) response.set_header(name, value);
      response.set_content(reply.body, reply.contentType.c_str());
    };
    server_.Get(".*", serve);
    server_.Post(".*", serve);
    server_.Put(".*", serve);
    server_.Patch(".*", serve);
    server_.Delete(".*", serve);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback server could not bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();  // stop() before the loop starts would be lost
  }
  ~LoopbackServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string root() const { return "https://127.0.0.1:" + std::to_string(port_); }
  const std::string& certificatePEM() const { return certificate_.certificatePEM; }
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

}  // namespace tw::testsupport
