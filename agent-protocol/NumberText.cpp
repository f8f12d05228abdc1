#include "agent-protocol/NumberText.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tw {

namespace {

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string NumberText::integer(std::int64_t value) {
  std::array<char, 32> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string NumberText::floating(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::array<char, 64> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), result.ptr);
  auto exponent = text.find('e');
  std::string mantissa = exponent == std::string::npos ? text : text.substr(0, exponent);
  if (mantissa.find('.') == std::string::npos) {
    mantissa += ".0";
    text = exponent == std::string::npos ? mantissa : mantissa + text.substr(exponent);
  }
  return text;
}

std::optional<std::int64_t> NumberText::parseInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  std::size_t start = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    start = 1;
  }
  if (start == text.size()) return std::nullopt;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  // Accumulate as a negative number so that the most negative value fits.
  std::int64_t value = 0;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  for (std::size_t i = start; i < text.size(); ++i) {
    int digit = text[i] - '0';
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == lowest) return std::nullopt;
    value = -value;
  }
  return value;
}

std::optional<double> NumberText::parseDouble(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t position = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    position = 1;
  }
  std::string_view body = text.substr(position);
  if (body.empty()) return std::nullopt;
  if (equalsIgnoringCase(body, "inf") || equalsIgnoringCase(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (body.size() >= 3 && equalsIgnoringCase(body.substr(0, 3), "nan")) {
    // strtod also takes "nan(chars)" with letters, digits and "_" inside the brackets.
    std::string_view rest = body.substr(3);
    if (!rest.empty()) {
      if (rest.front() != '(' || rest.back() != ')') return std::nullopt;
      for (char c : rest.substr(1, rest.size() - 2)) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!ok) return std::nullopt;
      }
    }
    return std::numeric_limits<double>::quiet_NaN();
  }
  bool hex = body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X');
  double value = 0;
  std::from_chars_result result{};
  if (hex) {
    // from_chars takes hexadecimal without its "0x"; strtod also accepts "0x" with a binary
    // exponent "p" that is optional.
    std::string_view digits = body.substr(2);
    if (digits.empty() || !(isHexDigit(digits[0]) || (digits[0] == '.' && digits.size() > 1 && isHexDigit(digits[1])))) {
      return std::nullopt;
    }
    result = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::hex);
    if (result.ec == std::errc::result_out_of_range) {
      value = std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
      return std::nullopt;
    }
  } else {
    char first = body[0];
    if (!((first >= '0' && first <= '9') || first == '.')) return std::nullopt;
    result = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
      // strtod gives infinity for overflow and (near) zero for underflow.
      if (result.ptr != body.data() + body.size()) return std::nullopt;
      bool underflow = false;
      auto e = body.find_first_of("eE");
      if (e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-') underflow = true;
      value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc() || result.ptr != body.data() + body.size()) {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

}  // namespace tw
