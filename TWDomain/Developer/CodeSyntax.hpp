#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// A lexical colourer for the Files tab's preview: which language a file name is, and which
// ranges of a text are keywords, types, strings and so on. Pure computation; never fails.
struct CodeSyntax {
  CodeSyntax() = delete;

  static constexpr std::size_t maxHighlightLength = 600'000;  // UTF-16 code units; callers check it

  enum class TokenKind { keyword, type, string, interpolation, number, comment, annotation, property };

  struct Token {
    std::int64_t start = 0;   // UTF-16 code units from the start of the whole text
    std::int64_t length = 0;  // UTF-16 code units, at least 1
    TokenKind kind = TokenKind::keyword;
    bool operator==(const Token&) const = default;
  };

  struct Language {
    enum class Mode { cLike, keyValue, xml };
    Mode mode = Mode::cLike;
    std::string displayName;
    std::set<std::string> keywords;
    std::vector<std::string> lineComments;
    bool hasBlockComments = false;
    bool nestedBlockComments = false;
    bool tripleQuotes = false;
    bool dollarInterpolation = false;
    bool backslashParenInterpolation = false;
    bool hashDirectives = false;
    bool capitalizedTypes = false;
    bool jsonKeys = false;
    std::vector<char32_t> keySeparators;
  };

  struct ScanState {
    int blockCommentDepth = 0;
    std::optional<char32_t> tripleQuote;
    bool xmlInComment = false;
    bool xmlInTag = false;
    bool operator==(const ScanState&) const = default;
  };

  // `fileName` is the last path component, in any case.
  static const Language* language(std::string_view fileName);
  // `text` is UTF-8; tokens are in ascending order, never overlapping.
  static std::vector<Token> highlight(std::string_view text, const Language& language);
};

}  // namespace tw
