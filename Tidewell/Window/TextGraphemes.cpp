#include "Tidewell/Window/TextGraphemes.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tw {

std::vector<std::string> splitGraphemes(std::string_view utf8, bool lowerCased) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  if (lowerCased) text.toLower(icu::Locale::getRoot());
  std::vector<std::string> characters;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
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
