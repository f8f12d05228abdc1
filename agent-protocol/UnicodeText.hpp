#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The few Unicode services of the protocol layer, locale-independent (ICU root rules).
struct UnicodeText {
  // Full Unicode lower-casing.
  static std::string lowercased(std::string_view text);
  // The code points of UTF-8 text; an invalid sequence counts as U+FFFD.
  static std::vector<char32_t> codePoints(std::string_view text);
  static std::string utf8(char32_t codePoint);
  // Characters as a reader sees them (extended grapheme clusters), each as UTF-8.
  static std::vector<std::string> characters(std::string_view text);
  static bool isLetterOrNumber(char32_t codePoint);
  static bool isUppercase(char32_t codePoint);
  // Full lower-casing of one code point (may give several).
  static std::string lowercased(char32_t codePoint);
  static std::string uppercased(char32_t codePoint);
  // The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
  static std::string repairedUTF8(std::string_view bytes);
};

}  // namespace tw
