#include "Tidewell/Window/Kit/TextGraphemes.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tw {

namespace {

bool plainAscii(std::string_view utf8) {
  for (const char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> splitGraphemes(std::string_view utf8, bool lowerCased) {
  // Most texts are plain ASCII without CR LF: each byte is one character, and lower-casing is
  // ASCII's. The palette ranks thousands of rows per key press.
  if (plainAscii(utf8)) {
    std::vector<std::string> characters;
    characters.reserve(utf8.size());
    for (const char c : utf8) {
      const char shown = lowerCased && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      characters.emplace_back(1, shown);
    }
    return characters;
  }
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  if (lowerCased) text.toLower(icu::Locale::getRoot());
  std::vector<std::string> characters;
  UErrorCode status = U_ZERO_ERROR;
  // One break iterator per thread: making one loads its rules.
  thread_local std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !breaks) {
    // Without break rules every scalar stands alone.
    for (int32_t i = 0; i < text.length();) {
      const int32_t next = text.moveIndex32(i, 1);
      std::string piece;
      text.tempSubStringBetween(i, next).toUTF8String(piece);
      characters.push_back(std::move(piece));
      i = next;
    }
    return characters;
  }
  breaks->setText(text);
  int32_t start = breaks->first();
  for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
    std::string piece;
    text.tempSubStringBetween(start, end).toUTF8String(piece);
    characters.push_back(std::move(piece));
  }
  return characters;
}

bool graphemeIsWhiteSpace(std::string_view grapheme) {
  if (grapheme.empty()) return false;
  UChar32 scalar = 0;
  int32_t offset = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(grapheme.data()), offset, static_cast<int32_t>(grapheme.size()), scalar);
  return scalar >= 0 && u_isUWhiteSpace(scalar);
}

}  // namespace tw
