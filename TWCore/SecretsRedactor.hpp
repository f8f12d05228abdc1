#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/Regex.hpp"

namespace tw {

// Masks secrets in texts before they are logged, journaled, shown to an agent or kept: private
// keys, credentials in JSON and command lines, passwords, URL credentials and the tokens of the
// services we talk to. Stateless apart from the rule list, built once and shared by all threads.
struct SecretsRedactor {
  SecretsRedactor() = delete;

  // Byte-substring test in front of a rule: every group must have one alternative in the text.
  struct Prefilter {
    std::vector<std::vector<std::string>> groups;
    bool caseInsensitive = false;

    // `bytes` is the text itself, or its ASCII lower-cased copy for a case-insensitive filter.
    bool matches(std::string_view bytes) const;
  };

  struct Rule {
    // Compiles the pattern (case-insensitive when asked). A pattern that does not compile, or an
    // alternative that is empty, not ASCII, or not lower case for a case-insensitive rule, is a
    // programming error: std::logic_error.
    Rule(std::string_view pattern, std::string templateText, bool caseInsensitive,
         std::optional<std::vector<std::vector<std::string>>> prefilterGroups);
    // A rule over an already compiled expression (custom limits, for instance).
    Rule(std::shared_ptr<const Regex> regex, std::string templateText, std::optional<Prefilter> prefilter);

    std::shared_ptr<const Regex> regex;
    std::string templateText;  // "$1" is the first group's text
    std::optional<Prefilter> prefilter;
  };

  // What a text becomes when it cannot be checked: it is not valid UTF-8, or a rule gave up at
  // its match limit. Nothing of such a text is let through.
  static constexpr std::string_view unscannableText = "[REDACTED: text could not be checked for secrets]";
  static constexpr std::size_t logLimitBytes = 1'048'576;

  // The 18 rules, in the order they are applied.
  static const std::vector<Rule>& rules();

  // Every byte A-Z lowered; nothing when any byte is 0x80 or above.
  static std::optional<std::string> asciiLowercased(std::string_view bytes);

  // The text with every rule applied.
  static std::string redact(std::string_view text);
  // As redact; a text over logLimitBytes keeps only `keep` characters at each end around a
  // notice of how many characters were left out.
  static std::string redactForLog(std::string_view text, std::size_t keep);
  // The rule loop itself over any rule list: each rule skipped when its prefilter fails, run
  // over the whole text otherwise.
  static std::string applyRules(std::string_view text, const std::vector<Rule>& rules);

  // Line-stream redaction, where a private key spans many lines: the begin line becomes a
  // marker, the body and end line are dropped. One per output stream; not thread-safe.
  struct StreamRedactor {
    bool insideKeyBlock = false;
    std::int64_t suppressedLines = 0;

    static constexpr std::int64_t maxSuppressedLines = 512;

    // The line to emit (without its line break), or nothing when it is dropped.
    std::optional<std::string> redactLine(std::string_view line);

    bool operator==(const StreamRedactor&) const = default;
  };
};

}  // namespace tw
