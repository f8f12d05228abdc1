#include "agent-protocol/UnicodeText.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tw {

std::string UnicodeText::lowercased(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::vector<char32_t> UnicodeText::codePoints(std::string_view text) {
  std::vector<char32_t> points;
  points.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t index = 0;
  while (index < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    points.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return points;
}

std::string UnicodeText::utf8(char32_t codePoint) {
  std::string out;
  icu::UnicodeString(static_cast<UChar32>(codePoint)).toUTF8String(out);
  return out;
}

std::vector<std::string> UnicodeText::characters(std::string_view text) {
  std::vector<std::string> result;
  if (text.empty()) return result;
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !iterator) {
    for (char32_t c : codePoints(text)) result.push_back(utf8(c));
    return result;
  }
  iterator->setText(unicode);
  int32_t start = iterator->first();
  for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
    std::string piece;
    unicode.tempSubStringBetween(start, end).toUTF8String(piece);
    result.push_back(std::move(piece));
  }
  return result;
}

bool UnicodeText::isLetterOrNumber(char32_t codePoint) {
  UChar32 c = static_cast<UChar32>(codePoint);
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool UnicodeText::isUppercase(char32_t codePoint) {
  return u_isUUppercase(static_cast<UChar32>(codePoint));
}

std::string UnicodeText::lowercased(char32_t codePoint) { return lowercased(utf8(codePoint)); }

std::string UnicodeText::uppercased(char32_t codePoint) {
  icu::UnicodeString unicode(static_cast<UChar32>(codePoint));
  unicode.toUpper(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::string UnicodeText::repairedUTF8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char32_t c : codePoints(bytes)) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out += utf8(c);
    }
  }
  return out;
}

}  // namespace tw
