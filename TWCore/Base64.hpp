#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Standard base64 with padding.
std::string base64Encoded(std::string_view bytes);
// The URL-safe alphabet ("-" and "_") without padding, as JWTs use it.
std::string base64URLEncoded(std::string_view bytes);
// Strict standard base64: whole groups of four, padding only at the end; none otherwise.
std::optional<std::string> base64Decoded(std::string_view text);

}  // namespace tw
