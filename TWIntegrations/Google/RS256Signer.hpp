#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace tw {

// RSASSA-PKCS1-v1_5 with SHA-256 (RS256) over a bare PKCS#1 RSA private key, and the cut of
// that key out of the PKCS#8 structure a service-account key carries. Stateless.
struct RS256Signer {
  RS256Signer() = delete;

  // what() is the reason; it never holds key material.
  class SigningError : public std::exception {
   public:
    explicit SigningError(std::string reason) : reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }
    const char* what() const noexcept override { return reason_.c_str(); }
    bool operator==(const SigningError& other) const { return reason_ == other.reason_; }

   private:
    std::string reason_;
  };

  // The OCTET STRING of a PKCS#8 PrivateKeyInfo, unchanged. Throws SigningError.
  static std::string pkcs1FromPKCS8(std::string_view der);
  // The signature, as long as the key's modulus. Throws SigningError.
  static std::string sign(std::string_view message, std::string_view pkcs1Key);
};

}  // namespace tw
