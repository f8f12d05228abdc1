// The keys the container tests give their loopback stores: one App Store Connect key (ES256)
// and one Google Play service account (RS256), each made once per test binary.
#pragma once
#include <openssl/evp.h>

#include <string>

#include "../../TWIntegrations/ASCTestSupport.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw::testing {

inline const asctest::KeyPair& testKey() {
  static const asctest::KeyPair key = asctest::generateP256();
  return key;
}

inline const asctest::KeyPair& serviceAccountKey() {
  static const asctest::KeyPair key = [] {
    EVP_PKEY* rsa = EVP_RSA_gen(2048);
    asctest::KeyPair pair = asctest::pemPair(rsa);
    EVP_PKEY_free(rsa);
    return pair;
  }();
  return key;
}

inline constexpr const char* kPlayBearer = "ya29.loopback-token";

// A service-account key file whose token exchange goes to `tokenURI`.
inline std::string serviceAccountJSON(const std::string& tokenURI) {
  return JSONValue::object({{"type", "service_account"},
                            {"client_email", "publisher@example.iam.gserviceaccount.com"},
                            {"private_key", serviceAccountKey().privatePEM},
                            {"token_uri", tokenURI}})
      .encoded();
}

}  // namespace tw::testing
