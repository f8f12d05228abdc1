#pragma once
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "TWCore/APICounter.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/ASCText.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw::asctest {

// A fresh folder per test; HOME points into it until the end of the test.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw-asc-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = std::filesystem::canonical(pattern);
    std::filesystem::create_directories(root_ / "home");
    if (const char* old = getenv("HOME")) oldHome_ = old;
    setenv("HOME", (root_ / "home").c_str(), 1);
  }
  ~Scratch() {
    if (oldHome_) {
      setenv("HOME", oldHome_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }

 private:
  std::filesystem::path root_;
  std::optional<std::string> oldHome_;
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

struct KeyPair {
  std::string privatePEM;  // PKCS#8
  std::string publicPEM;
};

inline std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(length));
}

inline EVP_PKEY* newKey(const char* curve = "P-256") { return EVP_EC_gen(curve); }

inline KeyPair pemPair(EVP_PKEY* key) {
  KeyPair pair;
  BIO* priv = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(priv, key, nullptr, nullptr, 0, nullptr, nullptr);
  pair.privatePEM = bioText(priv);
  BIO_free(priv);
  BIO* pub = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(pub, key);
  pair.publicPEM = bioText(pub);
  BIO_free(pub);
  return pair;
}

// A P-256 key made for this test run.
inline KeyPair generateP256() {
  EVP_PKEY* key = newKey("P-256");
  KeyPair pair = pemPair(key);
  EVP_PKEY_free(key);
  return pair;
}

inline std::string base64URLDecode(std::string text) {
  for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (text.size() % 4 != 0) text += '=';
  std::string out;
  if (!ASCText::decodeBase64(text, out)) throw std::runtime_error("bad base64url");
  return out;
}

// Checks an ES256 JWT's raw r||s signature against the public key.
inline bool verifyES256(const std::string& token, const std::string& publicPEM) {
  const auto lastDot = token.rfind('.');
  if (lastDot == std::string::npos) return false;
  const std::string input = token.substr(0, lastDot);
  const std::string raw = base64URLDecode(token.substr(lastDot + 1));
  if (raw.size() != 64) return false;
  ECDSA_SIG* sig = ECDSA_SIG_new();
  ECDSA_SIG_set0(sig, BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()), 32, nullptr),
                 BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()) + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int derLength = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  BIO* bio = BIO_new_mem_buf(publicPEM.data(), static_cast<int>(publicPEM.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool ok = key != nullptr && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(context, der, static_cast<size_t>(derLength),
                             reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  OPENSSL_free(der);
  return ok;
}

// A self-signed certificate for 127.0.0.1, made in memory.
struct TestCertificate {
  X509* certificate = nullptr;
  EVP_PKEY* key = nullptr;
  std::string certificatePEM;

  TestCertificate() {
    key = newKey("P-256");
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
    static const char* const extensions[][2] = {{"subjectAltName", "IP:127.0.0.1"}, {"basicConstraints", "critical,CA:TRUE"}};
    for (const auto& ext : extensions) {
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

// The scripted transport: answers taken from a queue, every request recorded.
class FakeTransport : public HTTPTransport {
 public:
  using Answer = std::variant<HTTPResponse, HTTPTransportError>;
  using Responder = std::function<Answer(const HTTPRequest&)>;

  void push(std::int64_t status, std::string body = {}) { push(HTTPResponse{status, std::move(body), {}}); }
  void push(Answer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  void pushError(HTTPTransportError::Code code) { push(HTTPTransportError(code, "fake " + toString(code))); }
  // Answers every request not served from the queue.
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
  std::size_t requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }
  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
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

// A client over the fake transport with hand-driven clocks; waits are recorded, not slept.
struct ClientRig {
  static constexpr const char* base = "https://api.test/v1";

  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  Instant wallNow = Instant(std::chrono::seconds(1'760'000'000));
  double monoNow = 5000;
  std::shared_ptr<APICounter> counter =
      std::make_shared<APICounter>([this] { return wallNow; }, [this] { return monoNow; });
  std::mutex sleepMutex;
  std::vector<double> sleeps;
  std::optional<std::string> keyPath;
  std::unique_ptr<ASCClient> client;

  explicit ClientRig(std::filesystem::path cacheDir = std::filesystem::temp_directory_path() / "tw-asc-unused") {
    client = std::make_unique<ASCClient>(
        transport, counter, std::move(cacheDir), [this] { return keyPath; }, [this] { return monoNow; },
        [this] { return wallNow; },
        [this](double seconds, std::stop_token) {
          std::lock_guard lock(sleepMutex);
          sleeps.push_back(seconds);
        },
        base);
  }
  std::int64_t counted() { return counter->snapshot().ascThisHour; }
  void advance(double seconds) {
    monoNow += seconds;
    wallNow += std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds));
  }
};

}  // namespace tw::asctest
