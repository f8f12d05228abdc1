#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Locale-independent number texts for the wire and the command line.
struct NumberText {
  static std::string integer(std::int64_t value);
  // Shortest text that reads back as the same double; a whole number keeps ".0" (3.0, 1.0e+20).
  static std::string floating(double value);
  // An optional "+" or "-", then one or more decimal digits and nothing else, within 64 bits.
  static std::optional<std::int64_t> parseInteger(std::string_view text);
  // strtod's grammar in the POSIX locale with the whole text consumed and no leading
  // white space: decimal and hexadecimal forms, exponents, "inf", "infinity" and "nan".
  static std::optional<double> parseDouble(std::string_view text);
};

}  // namespace tw
