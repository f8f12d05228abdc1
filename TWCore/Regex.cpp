#include "TWCore/Regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace tw {

namespace {

pcre2_code* asCode(void* code) { return static_cast<pcre2_code*>(code); }

std::string errorText(int code) {
  PCRE2_UCHAR buffer[256];
  int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct ContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;
using MatchContext = std::unique_ptr<pcre2_match_context, ContextDeleter>;

MatchContext makeContext(const Regex::Options& options, std::size_t subjectLength) {
  MatchContext context(pcre2_match_context_create(nullptr));
  if (!context) throw RegexLimitError("out of memory for a regular-expression match");
  std::uint64_t limit = std::max<std::uint64_t>(
      options.matchLimit, static_cast<std::uint64_t>(options.matchLimitPerByte) * subjectLength);
  limit = std::min<std::uint64_t>(limit, std::numeric_limits<std::uint32_t>::max());
  pcre2_set_match_limit(context.get(), static_cast<std::uint32_t>(limit));
  pcre2_set_depth_limit(context.get(), options.depthLimit);
  pcre2_set_heap_limit(context.get(), options.heapLimitKiB);
  return context;
}

// One search; a JIT stack overflow is retried by the interpreter, which has the heap limit.
int runMatch(pcre2_code* code, std::string_view subject, std::size_t offset, std::uint32_t options,
             pcre2_match_data* data, pcre2_match_context* context) {
  auto bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
  int rc = pcre2_match(code, bytes, subject.size(), offset, options, data, context);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    rc = pcre2_match(code, bytes, subject.size(), offset, options | PCRE2_NO_JIT, data, context);
  }
  if (rc >= 0 || rc == PCRE2_ERROR_NOMATCH) return rc;
  switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_NOMEMORY:
    case PCRE2_ERROR_JIT_STACKLIMIT:
      throw RegexLimitError(errorText(rc));
    default:
      throw RegexError(errorText(rc));
  }
}

Regex::Match toMatch(pcre2_match_data* data, int rc) {
  Regex::Match match;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  std::uint32_t pairs = pcre2_get_ovector_count(data);
  // rc == 0 means the vector was too small; it is sized from the pattern, so that cannot happen.
  std::uint32_t used = rc > 0 ? static_cast<std::uint32_t>(rc) : pairs;
  match.groups.resize(pairs);
  for (std::uint32_t i = 0; i < used && i < pairs; ++i) {
    if (ovector[2 * i] == PCRE2_UNSET) continue;
    match.groups[i] = std::make_pair(static_cast<std::size_t>(ovector[2 * i]), static_cast<std::size_t>(ovector[2 * i + 1]));
  }
  return match;
}

// One piece of a replacement template: literal text, or a group number.
struct TemplatePiece {
  std::string literal;
  int group = -1;
};

std::vector<TemplatePiece> parseTemplate(std::string_view text) {
  std::vector<TemplatePiece> pieces;
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) pieces.push_back({std::move(literal), -1});
    literal.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '$' || i + 1 >= text.size()) {
      literal += c;
      continue;
    }
    char next = text[i + 1];
    if (next == '$') {
      literal += '$';
      ++i;
    } else if (next >= '0' && next <= '9') {
      std::size_t j = i + 1;
      int number = 0;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9' && number < 100000) number = number * 10 + (text[j++] - '0');
      flush();
      pieces.push_back({{}, number});
      i = j - 1;
    } else if (next == '{') {
      std::size_t close = text.find('}', i + 2);
      std::size_t j = i + 2;
      int number = 0;
      bool digits = close != std::string_view::npos && close > j;
      for (std::size_t k = j; digits && k < close; ++k) {
        if (text[k] < '0' || text[k] > '9' || number >= 100000) digits = false;
        else number = number * 10 + (text[k] - '0');
      }
      if (!digits) {
        literal += c;
        continue;
      }
      flush();
      pieces.push_back({{}, number});
      i = close;
    } else {
      literal += c;
    }
  }
  flush();
  return pieces;
}

bool isASCII(std::string_view bytes) {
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

}  // namespace

std::optional<std::string_view> Regex::Match::group(std::string_view subject, std::size_t index) const {
  if (index >= groups.size() || !groups[index]) return std::nullopt;
  return subject.substr(groups[index]->first, groups[index]->second - groups[index]->first);
}

Regex::Regex(std::string_view pattern) : Regex(pattern, Options{}) {}

Regex::Regex(std::string_view pattern, Options options) : pattern_(pattern), options_(options) { compile(); }

Regex::~Regex() { release(); }

Regex::Regex(Regex&& other) noexcept
    : pattern_(std::move(other.pattern_)), options_(other.options_), code_(other.code_), jit_(other.jit_) {
  other.code_ = nullptr;
}

Regex& Regex::operator=(Regex&& other) noexcept {
  if (this != &other) {
    release();
    pattern_ = std::move(other.pattern_);
    options_ = other.options_;
    code_ = other.code_;
    jit_ = other.jit_;
    other.code_ = nullptr;
  }
  return *this;
}

void Regex::release() {
  if (code_) pcre2_code_free(asCode(code_));
  code_ = nullptr;
}

void Regex::compile() {
  std::uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (options_.caseInsensitive) flags |= PCRE2_CASELESS;
  if (options_.dotAll) flags |= PCRE2_DOTALL;
  // "$" is the end of the text, never also before a final line break: a validation pattern
  // must not let "fr-FR\n" through. (With multiline it still matches at every line end.)
  if (options_.multiline) flags |= PCRE2_MULTILINE;
  else flags |= PCRE2_DOLLAR_ENDONLY;
  if (options_.unicodeProperties) flags |= PCRE2_UCP;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), flags, &error,
                        &errorOffset, nullptr);
  if (!code_) {
    throw RegexError("invalid regular expression at offset " + std::to_string(errorOffset) + ": " +
                     errorText(error) + " in " + pattern_);
  }
  jit_ = pcre2_jit_compile(asCode(code_), PCRE2_JIT_COMPLETE) == 0;
}

std::size_t Regex::captureCount() const {
  std::uint32_t count = 0;
  pcre2_pattern_info(asCode(code_), PCRE2_INFO_CAPTURECOUNT, &count);
  return count;
}

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t offset) const {
  if (offset > subject.size()) return std::nullopt;
  MatchData data(pcre2_match_data_create_from_pattern(asCode(code_), nullptr));
  if (!data) throw RegexLimitError("out of memory for a regular-expression match");
  auto context = makeContext(options_, subject.size());
  int rc = runMatch(asCode(code_), subject, offset, 0, data.get(), context.get());
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  return toMatch(data.get(), rc);
}

std::vector<Regex::Match> Regex::findAll(std::string_view subject) const {
  std::vector<Match> matches;
  MatchData data(pcre2_match_data_create_from_pattern(asCode(code_), nullptr));
  if (!data) throw RegexLimitError("out of memory for a regular-expression match");
  auto context = makeContext(options_, subject.size());
  std::size_t offset = 0;
  std::uint32_t flags = 0;
  while (offset <= subject.size()) {
    int rc = runMatch(asCode(code_), subject, offset, flags, data.get(), context.get());
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (flags == 0) break;
      // An empty match stood here: move on by one character and search normally again.
      ++offset;
      while (offset < subject.size() && (static_cast<unsigned char>(subject[offset]) & 0xC0) == 0x80) ++offset;
      flags = 0;
      continue;
    }
    Match match = toMatch(data.get(), rc);
    std::size_t start = match.start(), end = match.end();
    matches.push_back(std::move(match));
    flags = 0;
    if (start == end) {
      if (end == subject.size()) break;
      flags = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
    }
    offset = end;
  }
  return matches;
}

std::size_t Regex::replaceAll(std::string& text, std::string_view replacementTemplate) const {
  auto matches = findAll(text);
  if (matches.empty()) return 0;
  auto pieces = parseTemplate(replacementTemplate);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (const auto& match : matches) {
    out.append(text, copied, match.start() - copied);
    for (const auto& piece : pieces) {
      if (piece.group < 0) {
        out += piece.literal;
      } else if (auto group = match.group(text, static_cast<std::size_t>(piece.group))) {
        out += *group;
      }
    }
    copied = match.end();
  }
  out.append(text, copied, std::string::npos);
  text.swap(out);
  return matches.size();
}

std::string Regex::replacingAll(std::string_view subject, std::string_view replacementTemplate) const {
  std::string text(subject);
  replaceAll(text, replacementTemplate);
  return text;
}

bool Regex::isValidUTF8(std::string_view bytes) {
  if (isASCII(bytes)) return true;
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t length = bytes.size();
  for (std::size_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string Regex::repairedUTF8(std::string_view bytes) {
  if (isValidUTF8(bytes)) return std::string(bytes);
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t length = bytes.size();
  std::string out;
  out.reserve(length + 8);
  for (std::size_t i = 0; i < length;) {
    std::size_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace tw
