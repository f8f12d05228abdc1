#pragma once

namespace tw {

// A span of a code text in UTF-16 code units (QString indices) of its line-break-normalised form.
struct TextRange {
  int location = 0;
  int length = 0;
  int end() const { return location + length; }
  // Whether the span lies wholly inside a text of `textLength` units.
  bool fitsIn(int textLength) const { return location >= 0 && length >= 0 && end() <= textLength; }
  bool operator==(const TextRange&) const = default;
};

}  // namespace tw
