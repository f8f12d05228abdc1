#pragma once
#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/Google/GoogleText.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw::googletest {

// A fresh folder per test.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw-google-XXXXXX").string();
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

inline std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(length));
}

// An RSA key made for this test run, in the forms the tests need.
struct RSAKey {
  std::string pkcs8PEM;   // -----BEGIN PRIVATE KEY-----
  std::string pkcs8DER;
  std::string pkcs1DER;   // RSAPrivateKey
  std::string publicPEM;
};

inline RSAKey generateRSA(unsigned bits = 2048) {
  EVP_PKEY* key = EVP_RSA_gen(bits);
  if (key == nullptr) throw std::runtime_error("RSA key generation failed");
  RSAKey out;
  BIO* pem = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(pem, key, nullptr, nullptr, 0, nullptr, nullptr);
  out.pkcs8PEM = bioText(pem);
  BIO_free(pem);
  BIO* der8 = BIO_new(BIO_s_mem());
  i2d_PKCS8PrivateKeyInfo_bio(der8, key);
  out.pkcs8DER = bioText(der8);
  BIO_free(der8);
  unsigned char* der1 = nullptr;
  const int length = i2d_PrivateKey(key, &der1);
  out.pkcs1DER.assign(reinterpret_cast<const char*>(der1), static_cast<std::size_t>(length));
  OPENSSL_free(der1);
  BIO* pub = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(pub, key);
  out.publicPEM = bioText(pub);
  BIO_free(pub);
  EVP_PKEY_free(key);
  return out;
}

// One key per test binary: RSA generation is slow under the sanitizers.
inline const RSAKey& sharedRSAKey() {
  static const RSAKey key = generateRSA();
  return key;
}

inline bool verifyRS256(const std::string& message, const std::string& signature, const std::string& publicPEM) {
  BIO* bio = BIO_new_mem_buf(publicPEM.data(), static_cast<int>(publicPEM.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool ok = key != nullptr && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                  EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                   reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return ok;
}

inline std::string base64URLDecode(std::string text) {
  for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (text.size() % 4 != 0) text += '=';
  auto out = GoogleText::decodeBase64(text);
  if (!out) throw std::runtime_error("bad base64url");
  return *out;
}

// name=value pairs of a form body, values percent-decoded.
inline std::map<std::string, std::string> formFields(const std::string& body) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    const auto equals = pair.find('=');
    std::string value;
    const std::string raw = equals == std::string::npos ? "" : pair.substr(equals + 1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '%' && i + 2 < raw.size()) {
        value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        value += raw[i];
      }
    }
    out[pair.substr(0, equals)] = value;
    start = end + 1;
  }
  return out;
}

// The scripted transport: answers taken from a queue (else from a responder), every request
// recorded.
class FakeTransport : public HTTPTransport {
 public:
  using Answer = std::variant<HTTPResponse, HTTPTransportError>;
  using Responder = std::function<Answer(const HTTPRequest&)>;

  void push(std::int64_t status, std::string body = {},
            std::vector<std::pair<std::string, std::string>> headers = {}) {
    push(HTTPResponse{status, std::move(body), std::move(headers)});
  }
  void push(Answer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  void pushJSON(std::int64_t status, const JSONValue& body) { push(status, body.encoded()); }
  void pushError(HTTPTransportError::Code code, std::string message = {}) {
    push(HTTPTransportError(code, message.empty() ? "fake " + toString(code) : message));
  }
  void setResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }

  HTTPResponse send(const HTTPRequest& request, std::stop_token) override {
    std::optional<Answer> answer;
    Responder responder;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
      } else {
        responder = responder_;
      }
    }
    if (!answer) {
      if (!responder) throw HTTPTransportError(HTTPTransportError::Code::other, "fake transport has no answer queued");
      answer = responder(request);
    }
    if (auto* error = std::get_if<HTTPTransportError>(&*answer)) throw *error;
    return std::get<HTTPResponse>(*answer);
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
  std::deque<Answer> answers_;
  std::vector<HTTPRequest> requests_;
  Responder responder_;
};

inline std::optional<std::string> headerValue(const HTTPRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.headers)
    if (key == name) return value;
  return std::nullopt;
}

inline JSONValue bodyJSON(const HTTPRequest& request) { return JSONValue::parse(request.body); }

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
    certificatePEM = bioText(bio);
    BIO_free(bio);
  }
  ~TestCertificate() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;
};

// An HTTPS server on 127.0.0.1 and an ephemeral port. Every request is recorded and answered by
// the handler.
class LoopbackServer {
 public:
  struct Seen {
    std::string method;
    std::string path;  // with the query, as sent
    std::map<std::string, std::string> headers;
    std::string body;
  };
  struct Reply {
    Reply(int status, std::string body, std::string contentType = "application/json",
          std::vector<std::pair<std::string, std::string>> headers = {})
        : status(status), body(std::move(body)), contentType(std::move(contentType)), headers(std::move(headers)) {}

    int status;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  using Handler = std::function<Reply(const Seen&)>;

  explicit LoopbackServer(Handler handler) : server_(certificate_.certificate, certificate_.key), handler_(std::move(handler)) {
    auto serve = [this](const httplib::Request& request, httplib::Response& response) {
      Seen seen;
      seen.method = request.method;
      seen.path = request.target;
      for (const auto& [name, value] : request.headers) seen.headers[GoogleText::lowercased(name)] = value;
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

}  // namespace tw::googletest
