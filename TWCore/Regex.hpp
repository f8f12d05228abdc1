#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

// A pattern that does not compile (a programming error for fixed patterns).
class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A match gave up at one of its limits. Callers decide what that means for them: "no match" for
// a search, "mask everything" where a secret must not slip through.
class RegexLimitError : public RegexError {
 public:
  using RegexError::RegexError;
};

// A compiled PCRE2 pattern: UTF-8, compiled once (with JIT when the library has it), matched with
// limits, and safe on subjects that are not valid UTF-8 (invalid bytes simply never match).
// Immutable after construction; one Regex may be used from any number of threads.
class Regex {
 public:
  struct Options {
    bool caseInsensitive = false;
    bool dotAll = false;     // "." also matches line breaks
    bool multiline = false;  // ^ and $ at every line; otherwise $ is the very end of the text
    bool unicodeProperties = true;  // \b \w \s \d by Unicode properties
    // Backtracking budget of one search; the effective limit is the larger of `matchLimit` and
    // `matchLimitPerByte` times the subject's length, so long subjects are not cut off early.
    std::uint32_t matchLimit = 10'000'000;
    std::uint32_t matchLimitPerByte = 0;
    std::uint32_t depthLimit = 1'000'000;
    std::uint32_t heapLimitKiB = 64 * 1024;
  };

  struct Match {
    // Byte ranges [first, second) of the whole match (index 0) and of each group; an unset
    // group is empty.
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;

    std::size_t start() const { return groups[0]->first; }
    std::size_t end() const { return groups[0]->second; }
    // The text of group `index` in `subject`, or nothing when the group did not take part.
    std::optional<std::string_view> group(std::string_view subject, std::size_t index) const;
  };

  // Throws RegexError when the pattern does not compile.
  explicit Regex(std::string_view pattern);
  Regex(std::string_view pattern, Options options);
  ~Regex();
  Regex(Regex&& other) noexcept;
  Regex& operator=(Regex&& other) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  const std::string& pattern() const { return pattern_; }
  const Options& options() const { return options_; }
  bool usesJIT() const { return jit_; }
  std::size_t captureCount() const;

  // The first match starting at or after byte `offset`. Throws RegexLimitError.
  std::optional<Match> search(std::string_view subject, std::size_t offset = 0) const;
  bool matches(std::string_view subject) const { return search(subject).has_value(); }
  // Every non-overlapping match, left to right. Throws RegexLimitError.
  std::vector<Match> findAll(std::string_view subject) const;

  // Replaces every match in `text`, in place; returns the number of replacements (the text is
  // untouched when 0). In the template "$1" or "${1}" is a group's text and "$$" a dollar sign.
  // Throws RegexLimitError (the text is then untouched).
  std::size_t replaceAll(std::string& text, std::string_view replacementTemplate) const;
  std::string replacingAll(std::string_view subject, std::string_view replacementTemplate) const;

  // UTF-8 helpers for callers that must treat ill-formed text before matching or storing it.
  static bool isValidUTF8(std::string_view bytes);
  // Each ill-formed sequence replaced by U+FFFD, as a UTF-8 decoder would read it.
  static std::string repairedUTF8(std::string_view bytes);

 private:
  void compile();
  void release();
  struct MatchContextDeleter;

  std::string pattern_;
  Options options_;
  void* code_ = nullptr;  // pcre2_code_8*
  bool jit_ = false;
};

}  // namespace tw
