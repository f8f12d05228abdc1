#include "TWIntegrations/AppStoreConnect/ASCText.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

#include "TWCore/Regex.hpp"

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

std::unique_ptr<icu::BreakIterator> characterBreaks(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !breaks) return nullptr;
  breaks->setText(text);
  return breaks;
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::size_t ASCText::characterCount(std::string_view utf8) {
  if (isPlainASCII(utf8)) return utf8.size();
  const icu::UnicodeString text = unicode(utf8);
  auto breaks = characterBreaks(text);
  if (!breaks) return static_cast<std::size_t>(text.countChar32());
  std::size_t count = 0;
  breaks->first();
  while (breaks->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

std::string ASCText::prefix(std::string_view utf8, std::size_t limit) {
  if (utf8.size() <= limit) return std::string(utf8);  // never more characters than bytes
  if (isPlainASCII(utf8)) return std::string(utf8.substr(0, limit));
  const icu::UnicodeString text = unicode(utf8);
  auto breaks = characterBreaks(text);
  std::string out;
  if (!breaks) {
    text.tempSubString(0, text.moveIndex32(0, static_cast<int32_t>(limit))).toUTF8String(out);
    return out;
  }
  std::size_t count = 0;
  int32_t cut = text.length();
  breaks->first();
  for (int32_t boundary = breaks->next(); boundary != icu::BreakIterator::DONE; boundary = breaks->next()) {
    if (++count == limit) {
      cut = boundary;
      break;
    }
  }
  text.tempSubString(0, cut).toUTF8String(out);
  return out;
}

bool ASCText::isValidUTF8(std::string_view bytes) { return Regex::isValidUTF8(bytes); }

std::string ASCText::uppercased(std::string_view utf8) {
  icu::UnicodeString text = unicode(utf8);
  text.toUpper(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string ASCText::lowercased(std::string_view utf8) {
  icu::UnicodeString text = unicode(utf8);
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool ASCText::allLettersOrNumbers(std::string_view utf8) {
  const icu::UnicodeString text = unicode(utf8);
  auto breaks = characterBreaks(text);
  if (!breaks) return false;
  int32_t start = breaks->first();
  for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
    const UChar32 first = text.char32At(start);
    const int8_t category = u_charType(first);
    const bool letter = category == U_UPPERCASE_LETTER || category == U_LOWERCASE_LETTER ||
                        category == U_TITLECASE_LETTER || category == U_MODIFIER_LETTER ||
                        category == U_OTHER_LETTER;
    const bool number = category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
                        category == U_OTHER_NUMBER;
    if (!letter && !number) return false;
  }
  return true;
}

std::string ASCText::base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string ASCText::base64URL(std::string_view bytes) {
  std::string out = base64(bytes);
  std::string result;
  result.reserve(out.size());
  for (char c : out) {
    if (c == '=') continue;
    result += c == '+' ? '-' : c == '/' ? '_' : c;
  }
  return result;
}

bool ASCText::decodeBase64(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int values[4];
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=') {
        if (!last || k < 4 - padding) return false;
        values[k] = 0;
      } else {
        values[k] = base64Value(c);
        if (values[k] < 0) return false;
      }
    }
    const unsigned v = (static_cast<unsigned>(values[0]) << 18) | (static_cast<unsigned>(values[1]) << 12) |
                       (static_cast<unsigned>(values[2]) << 6) | static_cast<unsigned>(values[3]);
    out += static_cast<char>((v >> 16) & 0xFF);
    if (!last || padding < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (!last || padding < 1) out += static_cast<char>(v & 0xFF);
  }
  return true;
}

std::optional<std::string> ASCText::jsonStringLiteral(std::string_view utf8) {
  if (!isValidUTF8(utf8)) return std::nullopt;
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0x0F];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string ASCText::escapingSlashes(std::string_view jsonText) {
  // In JSON text a "/" can only stand inside a string, so each one may be escaped as it is met.
  std::string out;
  out.reserve(jsonText.size());
  for (char c : jsonText) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace tw
