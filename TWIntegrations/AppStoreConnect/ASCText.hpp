#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Small text helpers of the App Store Connect client.
struct ASCText {
  ASCText() = delete;

  // User-perceived characters (extended grapheme clusters) of UTF-8 text.
  static std::size_t characterCount(std::string_view utf8);
  // The first `limit` characters (the whole text when it is shorter).
  static std::string prefix(std::string_view utf8, std::size_t limit);
  static bool isValidUTF8(std::string_view bytes);
  // Upper case in the root locale, independent of the process locale.
  static std::string uppercased(std::string_view utf8);
  static std::string lowercased(std::string_view utf8);
  // Every character a letter or a number in the Unicode sense (judged by its first code point).
  static bool allLettersOrNumbers(std::string_view utf8);

  // Standard base64 with padding, and the URL-safe form without padding.
  static std::string base64(std::string_view bytes);
  static std::string base64URL(std::string_view bytes);
  // Strict standard base64: length a multiple of 4, "=" only at the end; false on anything else.
  static bool decodeBase64(std::string_view text, std::string& out);

  // A JSON string literal in the platform serializer's form: quotes, backslash and control
  // characters escaped, "/" written as "\/", everything else as is. Nothing when the text is
  // not valid UTF-8.
  static std::optional<std::string> jsonStringLiteral(std::string_view utf8);
  // "/" inside the strings of compact or pretty JSON text written as "\/".
  static std::string escapingSlashes(std::string_view jsonText);
};

}  // namespace tw
