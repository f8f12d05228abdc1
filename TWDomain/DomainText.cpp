#include "TWDomain/DomainText.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>

#include "TWCore/TWConfig.hpp"
#include "TWCore/TextTrim.hpp"

namespace tw {

std::string DomainText::trimWhitespace(std::string_view text) { return trimmingWhitespace(text); }

std::string DomainText::trimWhitespaceAndNewlines(std::string_view text) { return trimmingWhitespaceAndNewlines(text); }

std::string DomainText::trimBlanks(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(start, end - start + 1));
}

std::string DomainText::asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string DomainText::fill(std::string_view format, std::initializer_list<std::string_view> values) {
  std::string out;
  auto next = values.begin();
  for (std::size_t i = 0; i < format.size();) {
    if (format.compare(i, 2, "%@") == 0 && next != values.end()) {
      out += *next++;
      i += 2;
    } else {
      out += format[i++];
    }
  }
  return out;
}

std::string DomainText::decimal(long long value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

std::optional<long long> DomainText::parseInteger(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);
  if (body.empty() || body == "-") return std::nullopt;
  long long value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return value;
}

}  // namespace tw
