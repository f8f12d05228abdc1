#include "TWCore/Digest.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace tw {

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += hexDigits[digest[i] >> 4];
    out += hexDigits[digest[i] & 0x0F];
  }
  return out;
}

}  // namespace tw
