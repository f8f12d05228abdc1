#include "TWDomain/Doctor/ConsoleURL.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tw::ConsoleURL {

namespace {

// Letters, marks and digits of every script stay as they are, and so do _ . - ~ @; every other
// byte (and every byte of malformed UTF-8) becomes %XX, so the account cannot change the link.
std::string accountEncoded(const std::string& account) {
  static constexpr char hex[] = "0123456789ABCDEF";
  constexpr std::uint32_t alphanumeric = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
  std::string out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(account.data());
  const auto length = static_cast<std::int32_t>(account.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    const bool kept = c >= 0 && ((U_GET_GC_MASK(c) & alphanumeric) != 0 || (c < 0x80 && std::string_view("_.-~@").find(static_cast<char>(c)) != std::string_view::npos));
    for (std::int32_t index = start; index < offset; ++index) {
      if (kept) {
        out += static_cast<char>(bytes[index]);
      } else {
        out += '%';
        out += hex[bytes[index] >> 4];
        out += hex[bytes[index] & 0x0F];
      }
    }
  }
  return out;
}

}  // namespace

std::string withAuthUser(const std::string& url, const std::optional<std::string>& account) {
  if (url.empty() || !account || account->empty()) return url;
  const char separator = url.find('?') == std::string::npos ? '?' : '&';
  return url + separator + "authuser=" + accountEncoded(*account);
}

}  // namespace tw::ConsoleURL
