#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Small text helpers shared by the domain services.
struct DomainText {
  // Trims Unicode white space (tab and the space separators), not line breaks.
  static std::string trimWhitespace(std::string_view text);
  // Trims white space and line breaks (Unicode).
  static std::string trimWhitespaceAndNewlines(std::string_view text);
  // Trims spaces and tabs only.
  static std::string trimBlanks(std::string_view text);
  // ASCII lower case.
  static std::string asciiLowercased(std::string_view text);
  // Replaces each "%@" of a (localised) format with the next value, in order.
  static std::string fill(std::string_view format, std::initializer_list<std::string_view> values);
  static bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
  }
  static bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
  }
  // The decimal digits of a number, whatever the locale.
  static std::string decimal(long long value);
  // Decimal integer: an optional sign, then digits, fitting 64 bits.
  static std::optional<long long> parseInteger(std::string_view text);
};

}  // namespace tw
