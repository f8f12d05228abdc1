#include "TWIntegrations/Google/GoogleText.hpp"

#include <pwd.h>
#include <unistd.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <openssl/evp.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "TWCore/Base64.hpp"
#include "TWCore/Graphemes.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWIntegrations/Http/HTTPTransport.hpp"

namespace tw {

namespace {

bool isPlainASCII(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80 || c == '\r') return false;  // CR LF is one character
  return true;
}

icu::UnicodeString unicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}


}  // namespace

std::string GoogleText::repairedUTF8(std::string_view bytes) { return Regex::repairedUTF8(bytes); }

std::string GoogleText::characterPrefix(std::string_view utf8, std::size_t limit) {
  return graphemePrefix(utf8, limit).value_or(std::string(utf8));
}

std::string GoogleText::bodyPrefix(std::string_view body, std::size_t limit) {
  return characterPrefix(repairedUTF8(body), limit);
}

std::string GoogleText::lowercased(std::string_view utf8) {
  std::string out;
  if (isPlainASCII(utf8)) {
    out.assign(utf8);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  unicode(repairedUTF8(utf8)).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string GoogleText::trimmedWhitespaceAndNewlines(std::string_view utf8) { return trimmingWhitespaceAndNewlines(utf8); }

std::string GoogleText::trimmedWhitespace(std::string_view utf8) { return trimmingWhitespace(utf8); }

std::optional<std::int64_t> GoogleText::strictInt64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  // Read the digits as a negative number so the minimum of the range fits.
  std::int64_t value = 0;
  for (char c : text) {
    const int digit = c - '0';
    if (value < (INT64_MIN + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == INT64_MIN) return std::nullopt;
  return -value;
}

std::optional<double> GoogleText::strictDouble(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);  // from_chars takes "-" only
  if (body.empty() || body.front() == '+' || (body.front() == '-' && text.front() == '+')) return std::nullopt;
  // Decimal or exponent notation only: no "inf", "nan" or hexadecimal.
  for (char c : body)
    if (c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E' && (c < '0' || c > '9')) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return value;
}

std::string GoogleText::decimal(std::int64_t value) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::string(buffer, end);
}

std::string GoogleText::shortestDecimal(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

std::optional<JSONValue> GoogleText::parseJSON(std::string_view bytes) {
  try {
    return JSONValue::parse(bytes);
  } catch (const JSONParseError&) {
    return std::nullopt;
  }
}

JSONValue GoogleText::objectOrEmpty(std::string_view bytes) {
  if (bytes.empty()) return JSONValue(JSONValue::Object{});
  auto parsed = parseJSON(bytes);
  if (parsed && parsed->objectValue()) return std::move(*parsed);
  return JSONValue(JSONValue::Object{});
}

std::optional<std::string> GoogleText::text(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object[key];
  if (!member) return std::nullopt;
  return member->stringValue();
}

const JSONValue::Object* GoogleText::object(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object[key];
  return member ? member->objectValue() : nullptr;
}

const JSONValue::Array* GoogleText::array(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object[key];
  return member ? member->arrayValue() : nullptr;
}

std::optional<std::vector<JSONValue>> GoogleText::arrayOfObjects(const JSONValue& object, std::string_view key) {
  const JSONValue::Array* elements = array(object, key);
  if (!elements) return std::nullopt;
  for (const JSONValue& element : *elements)
    if (!element.objectValue()) return std::nullopt;
  return *elements;
}

std::string GoogleText::base64(std::string_view bytes) { return base64Encoded(bytes); }

std::string GoogleText::base64URL(std::string_view bytes) { return base64URLEncoded(bytes); }

std::optional<std::string> GoogleText::decodeBase64(std::string_view text) { return base64Decoded(text); }

std::string GoogleText::expandTilde(std::string_view path, const std::filesystem::path& home) {
  if (path == "~") return home.string();
  if (path.size() >= 2 && path[0] == '~' && path[1] == '/') {
    std::string out = home.string();
    while (!out.empty() && out.back() == '/') out.pop_back();
    out += path.substr(1);
    return out;
  }
  return std::string(path);
}

std::filesystem::path GoogleText::processHome() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "/";
}

std::string GoogleText::describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

bool GoogleText::isURL(std::string_view text) { return URLParts::parse(text).has_value(); }

}  // namespace tw
