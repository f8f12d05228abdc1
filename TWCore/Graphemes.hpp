#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// User-perceived characters (extended grapheme clusters) of UTF-8 text.
std::size_t graphemeCount(std::string_view utf8);
// The first `limit` characters, or none when the text has no more than `limit`.
std::optional<std::string> graphemePrefix(std::string_view utf8, std::size_t limit);

}  // namespace tw
