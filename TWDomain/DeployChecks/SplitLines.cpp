#include "TWDomain/DeployChecks/SplitLines.hpp"

namespace tw {

namespace {

// The length of the line break at `at`, or 0.
std::size_t lineBreakLength(std::string_view text, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  if (c == '\n' || c == '\v' || c == '\f') return 1;
  if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) return 2;
  if (c == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
      (static_cast<unsigned char>(text[at + 2]) == 0xA8 || static_cast<unsigned char>(text[at + 2]) == 0xA9))
    return 3;
  return 0;
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text, std::optional<std::size_t> maxSplits, bool omitEmpty) {
  std::vector<std::string_view> pieces;
  auto add = [&](std::string_view piece) {
    if (!omitEmpty || !piece.empty()) pieces.push_back(piece);
  };
  std::size_t splits = 0;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size() && (!maxSplits || splits < *maxSplits)) {
    const std::size_t length = lineBreakLength(text, at);
    if (length == 0) {
      ++at;
      continue;
    }
    const std::string_view piece = text.substr(start, at - start);
    // Empty pieces that are dropped do not count as splits.
    if (!omitEmpty || !piece.empty()) ++splits;
    add(piece);
    at += length;
    start = at;
  }
  add(text.substr(start));
  return pieces;
}

}  // namespace tw
