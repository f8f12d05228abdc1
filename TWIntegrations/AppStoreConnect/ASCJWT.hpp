#pragma once
#include <chrono>
#include <exception>
#include <string>
#include <string_view>

#include "TWCore/ISODate.hpp"

namespace tw {

// Mints the ES256 bearer token of App Store Connect from an API key. Pure: nothing is kept
// between calls, any thread may mint.
struct ASCJWT {
  ASCJWT() = delete;

  static constexpr std::chrono::seconds lifetime{1200};

  // Why a token could not be minted; what() is the reason. The private key never appears in it.
  class MintError : public std::exception {
   public:
    explicit MintError(std::string reason) : reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }
    const char* what() const noexcept override { return reason_.c_str(); }
    bool operator==(const MintError& other) const { return reason_ == other.reason_; }

   private:
    std::string reason_;
  };

  // header.payload.signature, each base64url without padding. Throws MintError.
  static std::string mintToken(std::string_view keyID, std::string_view issuerID, std::string_view pem, Instant now);
  static std::string mint(std::string_view keyID, std::string_view issuerID, std::string_view pem, Instant now);

  // The DER bytes inside PEM armour; throws MintError.
  static std::string pemBody(std::string_view pem);
};

}  // namespace tw
