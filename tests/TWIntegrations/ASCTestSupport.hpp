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
#include "tests/support/FakeTransport.hpp"
#include "tests/support/TestCrypto.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::asctest {

// A fresh folder per test; HOME points into it until the end of the test.
class Scratch : public testsupport::TempFolder {
 public:
  Scratch() : TempFolder("tw-asc", Home::redirect) {}
};

using testsupport::readText;
using testsupport::writeText;

using testsupport::bioText;
using testsupport::generateP256;
using testsupport::KeyPair;
using testsupport::pemPair;

inline EVP_PKEY* newKey(const char* curve = "P-256") { return EVP_EC_gen(curve); }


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

using testsupport::TestCertificate;

using testsupport::FakeTransport;

using testsupport::headerValue;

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
