#include "TWCore/Graphemes.hpp"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace tw {

namespace {

std::unique_ptr<icu::BreakIterator> characterBreaks(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !breaks) return nullptr;
  breaks->setText(text);
  return breaks;
}

bool isPlainASCII(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80 || c == '\r') return false;  // CR LF is one character
  return true;
}

}  // namespace

std::size_t graphemeCount(std::string_view utf8) {
  if (isPlainASCII(utf8)) return utf8.size();
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  auto breaks = characterBreaks(text);
  if (!breaks) return static_cast<std::size_t>(text.countChar32());
  std::size_t count = 0;
  breaks->first();
  while (breaks->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

std::optional<std::string> graphemePrefix(std::string_view utf8, std::size_t limit) {
  if (utf8.size() <= limit) return std::nullopt;  // never more characters than bytes
  if (isPlainASCII(utf8)) return std::string(utf8.substr(0, limit));
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  auto breaks = characterBreaks(text);
  if (!breaks) return std::nullopt;
  std::size_t count = 0;
  int32_t cut = 0;
  breaks->first();
  for (int32_t boundary = breaks->next(); boundary != icu::BreakIterator::DONE; boundary = breaks->next()) {
    ++count;
    if (count == limit) cut = boundary;
    if (count > limit) {
      std::string out;
      text.tempSubString(0, cut).toUTF8String(out);
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace tw
