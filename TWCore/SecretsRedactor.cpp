#include "TWCore/SecretsRedactor.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tw {

namespace {

bool isAllASCII(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(p[i]) & 0x80) return false;
  }
  return true;
}

// string_view::find scans with memchr for the first byte, which beats memmem's set-up cost on
// the short lines of build output.
bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// ---- Characters (extended grapheme clusters) of large texts ----

// Byte offsets of the character boundaries redactForLog needs: after the first `keep`
// characters, before the last `keep`, and the total count.
struct Split {
  std::size_t count = 0;
  std::size_t headEnd = 0;
  std::size_t tailStart = 0;
};

Split splitASCII(std::string_view text, std::size_t keep) {
  // In ASCII only CR LF joins two bytes into one character.
  const char* p = text.data();
  std::size_t n = text.size();
  Split split;
  std::size_t pairs = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) pairs += (p[i] == '\r' && p[i + 1] == '\n');
  split.count = n - pairs;
  std::size_t i = 0;
  for (std::size_t c = 0; c < keep && i < n; ++c) i += (i + 1 < n && p[i] == '\r' && p[i + 1] == '\n') ? 2 : 1;
  split.headEnd = i;
  std::size_t j = n;
  for (std::size_t c = 0; c < keep && j > 0; ++c) j -= (j >= 2 && p[j - 2] == '\r' && p[j - 1] == '\n') ? 2 : 1;
  split.tailStart = j;
  return split;
}

std::optional<Split> splitUnicode(std::string_view text, std::size_t keep) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !iterator) {
    utext_close(utext);
    return std::nullopt;
  }
  iterator->setText(utext, status);
  Split split;
  std::size_t count = 0;
  for (int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next()) {
    ++count;
    if (count == keep) split.headEnd = static_cast<std::size_t>(at);
  }
  split.count = count;
  if (keep == 0) split.headEnd = 0;
  int32_t at = iterator->last();
  for (std::size_t c = 0; c < keep && at != icu::BreakIterator::DONE && at > 0; ++c) at = iterator->previous();
  split.tailStart = at == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(at);
  utext_close(utext);
  if (U_FAILURE(status)) return std::nullopt;
  return split;
}

// ---- The fixed rule list ----

struct RuleDefinition {
  std::string pattern;
  std::string templateText;
  bool caseInsensitive;
  std::vector<std::vector<std::string>> groups;
  // Four-byte pieces (compared with bit 0x20 set in every byte) of which one must occur for the
  // prefilter to have a chance; '@' stands for the at sign alone. Purely a fast pre-check.
  std::vector<std::string> anchors;
};

std::vector<RuleDefinition> ruleDefinitions() {
  const std::string keyLabel = "[A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----";
  const std::string privateKey = "-----BEGIN " + keyLabel + "[\\s\\S]+?-----END " + keyLabel;
  return {
      {privateKey, "[REDACTED_PRIVATE_KEY]", false, {{"-----BEGIN "}, {"PRIVATE KEY"}}, {"-beg"}},
      {R"re("private_key"\s*:\s*"[^"]+")re", R"re("private_key": "[REDACTED]")re", false, {{"\"private_key\""}}, {"\"pri"}},
      {R"re(("(?:refresh_token|client_secret|access_token|id_token|api[_-]?key)"\s*:\s*)"[^"]+")re",
       "$1\"[REDACTED]\"",
       true,
       {{"\"refresh_token\"", "\"client_secret\"", "\"access_token\"", "\"id_token\"", "\"apikey\"", "\"api_key\"",
         "\"api-key\""}},
       {"\"ref", "\"cli", "\"acc", "\"id_", "\"api"}},
      {R"re(\b(refresh_token|client_secret|access_token)\s*[=:]\s*[^\s"'&,;]+)re",
       "$1=[REDACTED]",
       true,
       {{"refresh_token", "client_secret", "access_token"}},
       {"sh_t", "t_se", "ss_t"}},
      // The name repeated is no value: "storePassword: storePassword must be …" is a message
      // about the field, and stays whole.
      {R"re(\b([A-Za-z0-9_\-]{0,40}password)["']?\s*(?:=>|[=:])\s*(?!\1(?![A-Za-z0-9_\-]))(?:"[^"\n]*"|'[^'\n]*'|[^\s"']+))re",
       "$1=[REDACTED]",
       true,
       {{"password"}},
       {"swor"}},
      {R"re(\b([A-Za-z0-9_\-]{0,40}password)\s+(?:"[^"\n]*"|'[^'\n]*'))re", "$1 [REDACTED]", true, {{"password"}}, {"swor"}},
      {R"re((-storepass|-keypass|-srcstorepass|-srckeypass|-deststorepass|-destkeypass)["'\s,=:]+[^\s"',]+)re",
       "$1 [REDACTED]",
       false,
       {{"storepass", "keypass"}},
       {"epas", "ypas"}},
      {R"re(://([^/:@\s]+):([^@\s]+)@)re", "://$1:[REDACTED]@", false, {{"://"}, {"@"}}, {"@"}},
      {R"re(://([A-Za-z0-9_\-]{20,})@)re", "://[REDACTED]@", false, {{"://"}, {"@"}}, {"@"}},
      {R"re(\bghp_[A-Za-z0-9]{20,})re", "ghp_[REDACTED]", false, {{"ghp_"}}, {"ghp_"}},
      {R"re(\bgithub_pat_[A-Za-z0-9_]{20,})re", "github_pat_[REDACTED]", false, {{"github_pat_"}}, {"_pat"}},
      {R"re(\bgh[ousr]_[A-Za-z0-9]{20,})re", "gh?_[REDACTED]", false, {{"gho_", "ghu_", "ghs_", "ghr_"}},
       {"gho_", "ghu_", "ghs_", "ghr_"}},
      {R"re(\bglpat-[A-Za-z0-9_\-]{20,})re", "glpat-[REDACTED]", false, {{"glpat-"}}, {"glpa"}},
      {R"re(ya29\.[A-Za-z0-9_\-]+)re", "ya29.[REDACTED]", false, {{"ya29."}}, {"a29."}},
      {R"re(AIza[A-Za-z0-9_\-]{20,})re", "AIza[REDACTED]", false, {{"AIza"}}, {"aiza"}},
      {R"re(GOCSPX-[A-Za-z0-9_\-]+)re", "GOCSPX-[REDACTED]", false, {{"GOCSPX-"}}, {"cspx"}},
      {R"re(Bearer\s+[A-Za-z0-9\-_\.]+)re", "Bearer [REDACTED]", false, {{"Bearer"}}, {"arer"}},
      {R"re(AKIA[A-Z0-9]{16})re", "AKIA[REDACTED]", false, {{"AKIA"}}, {"akia"}},
  };
}

// Regex limits of the redaction rules: a budget that grows with the text, so that a long but
// ordinary text is never cut off, while a runaway match still stops.
Regex::Options ruleOptions(bool caseInsensitive) {
  Regex::Options options;
  options.caseInsensitive = caseInsensitive;
  options.matchLimit = 10'000'000;
  options.matchLimitPerByte = 200;
  return options;
}

std::uint32_t foldedWord(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, 4);
  return word | 0x20202020u;
}

// The built-in rules with their pre-check: one pass over the text tells which rules can
// possibly apply, so that an ordinary line costs a single scan instead of 18 prefilters.
class Engine {
 public:
  Engine() {
    auto definitions = ruleDefinitions();
    if (definitions.size() > 32) throw std::logic_error("too many redaction rules for the pre-check mask");
    bits_.fill(0);
    for (std::size_t index = 0; index < definitions.size(); ++index) {
      const auto& definition = definitions[index];
      rules_.emplace_back(definition.pattern, definition.templateText, definition.caseInsensitive, definition.groups);
      std::uint32_t bit = 1u << index;
      if (definition.caseInsensitive) caseInsensitiveMask_ |= bit;
      checkAnchors(definition);
      for (const auto& anchor : definition.anchors) {
        if (anchor == "@") {
          atMask_ |= bit;
          continue;
        }
        std::uint32_t word = foldedWord(anchor.data());
        std::uint32_t hash = hashOf(word);
        bits_[hash >> 6] |= std::uint64_t{1} << (hash & 63);
        bool merged = false;
        for (auto& [known, mask] : anchors_) {
          if (known == word) {
            mask |= bit;
            merged = true;
          }
        }
        if (!merged) anchors_.emplace_back(word, bit);
      }
    }
  }

  const std::vector<SecretsRedactor::Rule>& rules() const { return rules_; }

  // Rules whose prefilter may match; with non-ASCII text every case-insensitive rule, whose
  // prefilter is then bypassed.
  std::uint32_t candidates(std::string_view text, bool ascii) const {
    std::uint32_t mask = ascii ? 0 : caseInsensitiveMask_;
    if (atMask_ && std::memchr(text.data(), '@', text.size())) mask |= atMask_;
    const char* p = text.data();
    std::size_t n = text.size();
    if (n < 4) return mask;
    for (std::size_t i = 0; i + 4 <= n; ++i) {
      std::uint32_t word = foldedWord(p + i);
      std::uint32_t hash = hashOf(word);
      if (!((bits_[hash >> 6] >> (hash & 63)) & 1)) continue;
      for (const auto& [known, rulesOfAnchor] : anchors_) {
        if (known == word) mask |= rulesOfAnchor;
      }
    }
    return mask;
  }

 private:
  static std::uint32_t hashOf(std::uint32_t word) { return (word * 2654435761u) >> 16; }

  // An anchor set is only sound when one prefilter group cannot match without one of them.
  static void checkAnchors(const RuleDefinition& definition) {
    auto folded = [](std::string text) {
      for (auto& c : text) c = static_cast<char>(c | 0x20);
      return text;
    };
    for (const auto& group : definition.groups) {
      bool covered = true;
      for (const auto& alternative : group) {
        bool hit = false;
        for (const auto& anchor : definition.anchors) {
          hit = hit || (anchor == "@" ? alternative.find('@') != std::string::npos
                                      : anchor.size() == 4 && contains(folded(alternative), folded(anchor)));
        }
        covered = covered && hit;
      }
      if (covered) return;
    }
    throw std::logic_error("redaction pre-check does not cover the rule " + definition.pattern);
  }

  std::vector<SecretsRedactor::Rule> rules_;
  std::array<std::uint64_t, 1024> bits_{};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> anchors_;
  std::uint32_t atMask_ = 0;
  std::uint32_t caseInsensitiveMask_ = 0;
};

const Engine& engine() {
  static const Engine shared;
  return shared;
}

// One rule over the text, per the rule loop. False when the rule gave up at its limit.
bool runRule(const SecretsRedactor::Rule& rule, std::string& text, std::optional<std::string>& lower,
             bool& lowerComputed, bool& changed) {
  changed = false;
  if (rule.prefilter) {
    if (rule.prefilter->caseInsensitive) {
      if (!lowerComputed) {
        lower = SecretsRedactor::asciiLowercased(text);
        lowerComputed = true;
      }
      // Without a lower-cased copy (non-ASCII text) the filter is bypassed: Unicode case
      // folding can match letters the byte test would miss.
      if (lower && !rule.prefilter->matches(*lower)) return true;
    } else if (!rule.prefilter->matches(text)) {
      return true;
    }
  }
  try {
    changed = rule.regex->replaceAll(text, rule.templateText) > 0;
  } catch (const RegexError&) {
    return false;
  }
  if (changed) {
    lower.reset();
    lowerComputed = false;
  }
  return true;
}

}  // namespace

bool SecretsRedactor::Prefilter::matches(std::string_view bytes) const {
  for (const auto& group : groups) {
    bool any = false;
    for (const auto& alternative : group) {
      if (contains(bytes, alternative)) {
        any = true;
        break;
      }
    }
    if (!any) return false;
  }
  return true;
}

SecretsRedactor::Rule::Rule(std::string_view pattern, std::string templateText, bool caseInsensitive,
                            std::optional<std::vector<std::vector<std::string>>> prefilterGroups)
    : templateText(std::move(templateText)) {
  try {
    regex = std::make_shared<const Regex>(pattern, ruleOptions(caseInsensitive));
  } catch (const RegexError& error) {
    throw std::logic_error(error.what());
  }
  if (!prefilterGroups) return;
  for (const auto& group : *prefilterGroups) {
    for (const auto& alternative : group) {
      bool ok = !alternative.empty() && isAllASCII(alternative);
      if (ok && caseInsensitive) ok = *asciiLowercased(alternative) == alternative;
      if (!ok) throw std::logic_error("invalid prefilter alternative \"" + alternative + "\"");
    }
  }
  prefilter = Prefilter{std::move(*prefilterGroups), caseInsensitive};
}

SecretsRedactor::Rule::Rule(std::shared_ptr<const Regex> regex, std::string templateText,
                            std::optional<Prefilter> prefilter)
    : regex(std::move(regex)), templateText(std::move(templateText)), prefilter(std::move(prefilter)) {}

const std::vector<SecretsRedactor::Rule>& SecretsRedactor::rules() { return engine().rules(); }

std::optional<std::string> SecretsRedactor::asciiLowercased(std::string_view bytes) {
  std::string lower(bytes);
  for (auto& c : lower) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return std::nullopt;
    if (byte >= 0x41 && byte <= 0x5A) c = static_cast<char>(byte + 0x20);
  }
  return lower;
}

std::string SecretsRedactor::applyRules(std::string_view input, const std::vector<Rule>& rules) {
  if (!Regex::isValidUTF8(input)) return std::string(unscannableText);
  std::string text(input);
  std::optional<std::string> lower;
  bool lowerComputed = false;
  for (const auto& rule : rules) {
    bool changed = false;
    if (!runRule(rule, text, lower, lowerComputed, changed)) return std::string(unscannableText);
  }
  return text;
}

std::string SecretsRedactor::redact(std::string_view input) {
  const Engine& shared = engine();
  bool ascii = isAllASCII(input);
  if (!ascii && !Regex::isValidUTF8(input)) return std::string(unscannableText);
  std::uint32_t candidates = shared.candidates(input, ascii);
  if (candidates == 0) return std::string(input);

  const auto& all = shared.rules();
  std::string text(input);
  std::optional<std::string> lower;
  bool lowerComputed = false;
  for (std::size_t index = 0; index < all.size(); ++index) {
    if (!((candidates >> index) & 1)) continue;
    bool changed = false;
    if (!runRule(all[index], text, lower, lowerComputed, changed)) return std::string(unscannableText);
    if (changed) candidates = shared.candidates(text, isAllASCII(text));
  }
  return text;
}

std::string SecretsRedactor::redactForLog(std::string_view text, std::size_t keep) {
  if (text.size() <= logLimitBytes) return redact(text);
  std::optional<Split> split;
  if (isAllASCII(text)) split = splitASCII(text, keep);
  else split = splitUnicode(text, keep);
  if (!split || keep >= split->count || 2 * keep >= split->count) return redact(text);
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, split->count - 2 * keep);
  (void)ec;
  std::string out = redact(text.substr(0, split->headEnd));
  out += "\n\u2026[";
  out.append(digits, end);
  out += " characters elided]\u2026\n";
  out += redact(text.substr(split->tailStart));
  return out;
}

std::optional<std::string> SecretsRedactor::StreamRedactor::redactLine(std::string_view line) {
  static constexpr std::string_view beginMarker = "-----BEGIN";
  static constexpr std::string_view endMarker = "-----END";
  static constexpr std::string_view keyWords = "PRIVATE KEY";
  bool hasKeyWords = contains(line, keyWords);
  if (insideKeyBlock) {
    if (hasKeyWords && contains(line, endMarker)) {
      insideKeyBlock = false;
      suppressedLines = 0;
      return std::nullopt;
    }
    suppressedLines += 1;
    if (suppressedLines <= maxSuppressedLines) return std::nullopt;
    insideKeyBlock = false;
    suppressedLines = 0;
    return "[REDACTED_PRIVATE_KEY: no END marker after " + std::to_string(maxSuppressedLines) +
           " lines \u2014 resuming output]";
  }
  if (hasKeyWords && contains(line, beginMarker)) {
    if (contains(line, endMarker)) return redact(line);
    insideKeyBlock = true;
    return "[REDACTED_PRIVATE_KEY]";
  }
  return redact(line);
}

}  // namespace tw
