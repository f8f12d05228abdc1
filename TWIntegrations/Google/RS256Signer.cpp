#include "TWIntegrations/Google/RS256Signer.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace tw {

namespace {

std::string hexByte(std::uint8_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  if (value >= 16) out += digits[value >> 4];
  out += digits[value & 0x0F];
  return out;
}

// Reads the definite-length DER forms, front to back; keeps no tree.
class DERReader {
 public:
  explicit DERReader(std::string_view input) : bytes_(input.begin(), input.end()) {}

  std::size_t expectTag(std::uint8_t tag) {
    if (offset_ >= bytes_.size()) throw RS256Signer::SigningError("DER: truncated at tag");
    const std::uint8_t found = bytes_[offset_];
    if (found != tag) {
      throw RS256Signer::SigningError("DER: expected tag 0x" + hexByte(tag) + ", got 0x" + hexByte(found) +
                                      " at offset " + std::to_string(offset_));
    }
    ++offset_;
    return readLength();
  }

  void skip(std::size_t count) {
    if (count > remaining()) throw RS256Signer::SigningError("DER: skip past end");
    offset_ += count;
  }

  std::string take(std::size_t count) {
    if (count > remaining()) throw RS256Signer::SigningError("DER: take past end");
    std::string out(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
                    bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + count));
    offset_ += count;
    return out;
  }

 private:
  std::size_t remaining() const { return bytes_.size() - offset_; }

  std::size_t readLength() {
    if (offset_ >= bytes_.size()) throw RS256Signer::SigningError("DER: truncated length");
    const std::uint8_t first = bytes_[offset_++];
    if (first < 0x80) return first;
    const std::size_t count = first - 0x80u;
    if (count < 1 || count > 4 || count > remaining()) {
      throw RS256Signer::SigningError("DER: bad long-form length (" + std::to_string(count) + " bytes)");
    }
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | bytes_[offset_++];
    return length;
  }

  std::vector<std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

std::string openSSLError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown CFError";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::string RS256Signer::pkcs1FromPKCS8(std::string_view der) {
  DERReader reader(der);
  reader.expectTag(0x30);               // PrivateKeyInfo: enter the sequence
  reader.skip(reader.expectTag(0x02));  // version
  reader.skip(reader.expectTag(0x30));  // algorithm identifier, not examined
  return reader.take(reader.expectTag(0x04));
}

std::string RS256Signer::sign(std::string_view message, std::string_view pkcs1Key) {
  ERR_clear_error();
  const auto* cursor = reinterpret_cast<const unsigned char*>(pkcs1Key.data());
  // The type-specific form of an RSA key is PKCS#1 RSAPrivateKey.
  std::unique_ptr<EVP_PKEY, KeyDeleter> key(
      d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &cursor, static_cast<long>(pkcs1Key.size())));
  if (!key) throw SigningError("SecKeyCreateWithData failed: " + openSSLError());
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    throw SigningError("key does not support rsaSignatureMessagePKCS1v15SHA256");
  }
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
  std::size_t length = 0;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1) {
    throw SigningError("SecKeyCreateSignature failed: " + openSSLError());
  }
  std::string signature(length, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    throw SigningError("SecKeyCreateSignature failed: " + openSSLError());
  }
  signature.resize(length);
  return signature;
}

}  // namespace tw
