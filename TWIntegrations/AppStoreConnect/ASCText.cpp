#include "TWIntegrations/AppStoreConnect/ASCText.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

#include "TWCore/Base64.hpp"
#include "TWCore/Graphemes.hpp"
#include "TWCore/Regex.hpp"

namespace tw {

namespace {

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

}  // namespace

std::size_t ASCText::characterCount(std::string_view utf8) { return graphemeCount(utf8); }

std::string ASCText::prefix(std::string_view utf8, std::size_t limit) {
  return graphemePrefix(utf8, limit).value_or(std::string(utf8));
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

std::string ASCText::base64(std::string_view bytes) { return base64Encoded(bytes); }

std::string ASCText::base64URL(std::string_view bytes) { return base64URLEncoded(bytes); }

bool ASCText::decodeBase64(std::string_view text, std::string& out) {
  auto decoded = base64Decoded(text);
  out = decoded.value_or(std::string());
  return decoded.has_value();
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
