#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

// What the Google account check remembers between runs (login-ledger.json): when the current
// sign-in was first seen, so its 7-day Testing expiry can be estimated.
struct LoginLedger {
  struct AdcRecord {
    std::string fingerprint;
    Instant issuedAt{};
    bool outlivedTestWindow = false;
    bool operator==(const AdcRecord&) const = default;
  };

  static constexpr std::int64_t currentSchemaVersion = 1;
  std::int64_t schemaVersion = currentSchemaVersion;
  std::optional<AdcRecord> adc;

  JSONValue toJSON() const;
  static LoginLedger fromJSON(const JSONValue& json);  // throws
  bool operator==(const LoginLedger&) const = default;
};

// The first 16 hexadecimal digits of the refresh token's SHA-256: the token itself is never kept.
std::string adcFingerprint(const std::string& refreshToken);
// "42m", "5h", "3d 4h", "9d".
std::string compactDuration(double seconds);

}  // namespace tw
