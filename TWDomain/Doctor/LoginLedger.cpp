#include "TWDomain/Doctor/LoginLedger.hpp"

#include <openssl/evp.h>

#include <cmath>
#include <stdexcept>

#include "TWCore/Localization.hpp"

namespace tw {

JSONValue LoginLedger::toJSON() const {
  JSONValue json = JSONValue::object({{"schema_version", schemaVersion}});
  if (adc) {
    json.set("adc", JSONValue::object({{"fingerprint", adc->fingerprint},
                                       {"issued_at", ISODate::plain(adc->issuedAt)},
                                       {"outlived_test_window", adc->outlivedTestWindow}}));
  }
  return json;
}

LoginLedger LoginLedger::fromJSON(const JSONValue& json) {
  const JSONValue* version = json["schema_version"];
  if (!version || !version->intValue()) throw std::runtime_error("schema_version missing");
  LoginLedger ledger;
  ledger.schemaVersion = *version->intValue();
  if (const JSONValue* adc = json["adc"]) {
    const JSONValue* fingerprint = (*adc)["fingerprint"];
    const JSONValue* issuedAt = (*adc)["issued_at"];
    const JSONValue* outlived = (*adc)["outlived_test_window"];
    if (!fingerprint || !fingerprint->stringPointer() || !issuedAt || !issuedAt->stringPointer() || !outlived ||
        !outlived->boolValue())
      throw std::runtime_error("adc record incomplete");
    const std::optional<Instant> issued = ISODate::parse(*issuedAt->stringPointer());
    if (!issued) throw std::runtime_error("issued_at is not a date");
    ledger.adc = AdcRecord{*fingerprint->stringPointer(), *issued, *outlived->boolValue()};
  }
  return ledger;
}

std::string adcFingerprint(const std::string& refreshToken) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(refreshToken.data(), refreshToken.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  static const char* const hex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < 8 && i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 0x0f];
  }
  return text;
}

std::string compactDuration(double seconds) {
  const std::int64_t s = std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
  const std::int64_t days = s / 86400;
  const std::int64_t rest = s % 86400;
  const std::int64_t hours = rest / 3600;
  if (s >= 604800 || (s >= 86400 && rest < 3600)) return std::to_string(days) + TW_L("d", "Compact duration: days");
  if (s >= 86400)
    return std::to_string(days) + TW_L("d", "Compact duration: days and hours") + " " + std::to_string(hours) +
           TW_L("h", "Compact duration: days and hours");
  if (s >= 3600) return std::to_string(hours) + TW_L("h", "Compact duration: hours");
  return std::to_string(s < 60 ? 1 : s / 60) + TW_L("m", "Compact duration: minutes");
}

}  // namespace tw
