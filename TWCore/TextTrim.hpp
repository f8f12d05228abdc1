#pragma once
#include <string>
#include <string_view>

namespace tw {

// Without the Unicode white space and line breaks at both ends.
std::string trimmingWhitespaceAndNewlines(std::string_view text);
// Without the tabs and Unicode space separators at both ends; line breaks stay.
std::string trimmingWhitespace(std::string_view text);

}  // namespace tw
