#pragma once
#include <string>
#include <string_view>

namespace tw {

// Lower-case hex SHA-256 of the bytes. Throws std::runtime_error when OpenSSL cannot digest.
std::string sha256Hex(std::string_view bytes);

}  // namespace tw
