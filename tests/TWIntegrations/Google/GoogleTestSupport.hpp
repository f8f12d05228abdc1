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
#include "tests/support/FakeTransport.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TestCrypto.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::googletest {

// A fresh folder per test.
class Scratch : public testsupport::TempFolder {
 public:
  Scratch() : TempFolder("tw-google") {}
};

using testsupport::bioText;
using testsupport::readText;
using testsupport::writeText;

using testsupport::generateRSA;
using testsupport::RSAKey;
using testsupport::sharedRSAKey;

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

using testsupport::bodyJSON;
using testsupport::FakeTransport;
using testsupport::headerValue;

using testsupport::LoopbackServer;
using testsupport::TestCertificate;

}  // namespace tw::googletest
