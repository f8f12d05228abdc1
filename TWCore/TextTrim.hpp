#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// Without the Unicode white space and line breaks at both ends.
std::string trimmingWhitespaceAndNewlines(std::string_view text);
// Without the tabs and Unicode space separators at both ends; line breaks stay.
std::string trimmingWhitespace(std::string_view text);
// The first `count` code points of UTF-8 text; a cut never leaves half a sequence behind.
std::string_view leadingCodePoints(std::string_view text, std::size_t count);

}  // namespace tw
