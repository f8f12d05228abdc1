#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The user-perceived characters (extended grapheme clusters) of UTF-8 text, each as UTF-8;
// `lowerCased` applies the full Unicode lower-case mapping first.
std::vector<std::string> splitGraphemes(std::string_view utf8, bool lowerCased);
// True when the character's first scalar has the Unicode White_Space property.
bool graphemeIsWhiteSpace(std::string_view grapheme);

}  // namespace tw
