#include "TWIntegrations/AppStoreConnect/ASCJWT.hpp"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <array>
#include <charconv>
#include <memory>

#include "TWCore/Regex.hpp"
#include "TWIntegrations/AppStoreConnect/ASCText.hpp"

namespace tw {

namespace {

struct PKeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MDContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct SigDeleter {
  void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};

// The newest queued OpenSSL error as text; the queue is emptied. OpenSSL's texts never hold key
// material.
std::string openSSLDescription(const char* fallback) {
  unsigned long code = 0;
  unsigned long last = 0;
  while ((code = ERR_get_error()) != 0) last = code;
  if (last == 0) return fallback;
  std::array<char, 256> buffer{};
  ERR_error_string_n(last, buffer.data(), buffer.size());
  return buffer.data();
}

std::string decimal(long long value) {
  std::array<char, 24> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), end);
}

std::string jsonString(std::string_view text) {
  auto literal = ASCText::jsonStringLiteral(text);
  if (!literal) throw ASCJWT::MintError("JWT metadata is not UTF-8 encodable");
  return *literal;
}

std::unique_ptr<EVP_PKEY, PKeyDeleter> importKey(const std::string& der) {
  ERR_clear_error();
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<EVP_PKEY, PKeyDeleter> key(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(der.size())));
  if (!key) throw ASCJWT::MintError("P8 PEM parse failed: " + openSSLDescription("not a private key"));
  if (cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    throw ASCJWT::MintError("P8 PEM parse failed: trailing bytes after the key");
  }
  std::array<char, 64> group{};
  size_t groupLength = 0;
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC ||
      EVP_PKEY_get_group_name(key.get(), group.data(), group.size(), &groupLength) != 1 ||
      std::string_view(group.data(), groupLength) != "prime256v1") {
    ERR_clear_error();
    throw ASCJWT::MintError("P8 PEM parse failed: not a P-256 private key");
  }
  return key;
}

std::string signRaw(EVP_PKEY* key, std::string_view input) {
  ERR_clear_error();
  std::unique_ptr<EVP_MD_CTX, MDContextDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1) {
    throw ASCJWT::MintError("ES256 signing failed: " + openSSLDescription("could not start signing"));
  }
  const auto* data = reinterpret_cast<const unsigned char*>(input.data());
  size_t derLength = 0;
  if (EVP_DigestSign(context.get(), nullptr, &derLength, data, input.size()) != 1) {
    throw ASCJWT::MintError("ES256 signing failed: " + openSSLDescription("could not size the signature"));
  }
  std::string der(derLength, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(der.data()), &derLength, data, input.size()) != 1) {
    throw ASCJWT::MintError("ES256 signing failed: " + openSSLDescription("signing failed"));
  }
  der.resize(derLength);
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<ECDSA_SIG, SigDeleter> sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
  if (!sig) throw ASCJWT::MintError("ES256 signing failed: " + openSSLDescription("unreadable signature"));
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(sig.get(), &r, &s);
  std::string raw(64, '\0');
  auto* out = reinterpret_cast<unsigned char*>(raw.data());
  if (BN_bn2binpad(r, out, 32) != 32 || BN_bn2binpad(s, out + 32, 32) != 32) {
    throw ASCJWT::MintError("ES256 signing failed: signature does not fit P-256");
  }
  return raw;
}

}  // namespace

std::string ASCJWT::pemBody(std::string_view pem) {
  static const Regex boundaries("-----(BEGIN|END)[^-]*-----");
  // Unicode white space and line breaks of every kind.
  static const Regex whiteSpace("[\\s\\p{Z}\\x{85}]+");
  std::string text;
  try {
    text = whiteSpace.replacingAll(boundaries.replacingAll(pem, ""), "");
  } catch (const RegexError&) {
    throw MintError("P8 PEM base64 body could not be decoded");
  }
  std::string der;
  if (text.empty() || !ASCText::decodeBase64(text, der) || der.empty()) {
    throw MintError("P8 PEM base64 body could not be decoded");
  }
  return der;
}

std::string ASCJWT::mintToken(std::string_view keyID, std::string_view issuerID, std::string_view pem, Instant now) {
  const std::string der = pemBody(pem);
  auto key = importKey(der);

  const long long iat = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  const long long exp = iat + lifetime.count();

  const std::string header = "{\"alg\":\"ES256\",\"kid\":" + jsonString(keyID) + ",\"typ\":\"JWT\"}";
  const std::string payload = "{\"iss\":" + jsonString(issuerID) + ",\"iat\":" + decimal(iat) +
                              ",\"exp\":" + decimal(exp) + ",\"aud\":\"appstoreconnect-v1\"}";
  const std::string signingInput = ASCText::base64URL(header) + "." + ASCText::base64URL(payload);
  const std::string signature = signRaw(key.get(), signingInput);
  return signingInput + "." + ASCText::base64URL(signature);
}

std::string ASCJWT::mint(std::string_view keyID, std::string_view issuerID, std::string_view pem, Instant now) {
  return mintToken(keyID, issuerID, pem, now);
}

}  // namespace tw
