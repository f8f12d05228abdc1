#include "TWDomain/Metadata/CopyValidators.hpp"

#include <algorithm>
#include <set>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/Metadata/MetadataField.hpp"
#include "TWDomain/Metadata/MetadataFieldTables.hpp"

namespace tw {

namespace {

const Regex& symbolRunPattern() {
  static const Regex pattern(
      R"(([!?*\x{2605}\x{2606}\x{2022}\x{00B7}\x{2026}\x{2665}\x{2661}\x{2192}\x{2190}~.])\1{2,})");
  return pattern;
}

const Regex& emojiPattern() {
  static const Regex pattern(R"([\x{1F300}-\x{1FAFF}\x{2600}-\x{27BF}\x{1F000}-\x{1F02F}\x{1F100}-\x{1F1FF}\x{20E3}])");
  return pattern;
}

const Regex& allCapsPattern() {
  static const Regex pattern(R"(\b[A-Z]{4,}\b)");
  return pattern;
}

// The text as Unicode scalars, addressed by scalar offset.
class ScalarText {
 public:
  explicit ScalarText(std::string_view text)
      : text_(Regex::isValidUTF8(text) ? std::string(text) : Regex::repairedUTF8(text)) {
    for (std::size_t i = 0; i < text_.size(); ++i)
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) starts_.push_back(i);
  }

  const std::string& text() const { return text_; }
  std::int64_t size() const { return static_cast<std::int64_t>(starts_.size()); }
  std::int64_t scalarAt(std::size_t byteOffset) const {
    return std::lower_bound(starts_.begin(), starts_.end(), byteOffset) - starts_.begin();
  }
  std::string slice(std::int64_t from, std::int64_t to) const {
    std::size_t begin = byteAt(from);
    return text_.substr(begin, byteAt(to) - begin);
  }

 private:
  std::size_t byteAt(std::int64_t scalar) const {
    return scalar >= size() ? text_.size() : starts_[static_cast<std::size_t>(scalar)];
  }

  std::string text_;
  std::vector<std::size_t> starts_;
};

struct ScalarMatch {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string text;
};

// Every match; a pattern that gives up at its limits counts as no match.
std::vector<ScalarMatch> scalarMatches(const Regex& pattern, const ScalarText& text) {
  std::vector<ScalarMatch> out;
  std::vector<Regex::Match> matches;
  try {
    matches = pattern.findAll(text.text());
  } catch (const RegexLimitError&) {
    return out;
  }
  for (const auto& match : matches) {
    out.push_back({text.scalarAt(match.start()), text.scalarAt(match.end()),
                   text.text().substr(match.start(), match.end() - match.start())});
  }
  return out;
}

std::string snippet(const ScalarText& text, std::int64_t start, std::int64_t end) {
  const std::int64_t from = std::max<std::int64_t>(start - CopyValidators::snippetContext, 0);
  const std::int64_t to = std::min<std::int64_t>(end + CopyValidators::snippetContext, text.size());
  const std::string ellipsis = "\xE2\x80\xA6";
  std::string out = (from > 0 ? ellipsis : "") + text.slice(from, to) + (to < text.size() ? ellipsis : "");
  ScalarText built(out);
  if (built.size() > CopyValidators::snippetMaxScalars) {
    out = built.slice(0, CopyValidators::snippetMaxScalars - 1) + ellipsis;
  }
  return out;
}

std::int64_t scalarCount(std::string_view text) { return ScalarText(text).size(); }

std::string decimal(std::int64_t value) { return localizedFormat("%lld", {value}); }

}  // namespace

std::string toString(ValidationFinding::Severity severity) {
  switch (severity) {
    case ValidationFinding::Severity::blocker: return "blocker";
    case ValidationFinding::Severity::important: return "important";
    case ValidationFinding::Severity::polish: return "polish";
  }
  return "blocker";
}

std::optional<ValidationFinding::Severity> severityFromString(std::string_view text) {
  if (text == "blocker") return ValidationFinding::Severity::blocker;
  if (text == "important") return ValidationFinding::Severity::important;
  if (text == "polish") return ValidationFinding::Severity::polish;
  return std::nullopt;
}

JSONValue ValidationFinding::toJSON() const {
  JSONValue json = JSONValue::object(
      {{"severity", toString(severity)}, {"field", field}, {"reason", reason}, {"rule", rule}});
  if (snippet) json.set("snippet", *snippet);
  return json;
}

ValidationFinding ValidationFinding::fromJSON(const JSONValue& json) {
  auto text = [&](const char* key) {
    const JSONValue* value = json[key];
    auto string = value ? value->stringValue() : std::nullopt;
    if (!string) throw JSONDecodeError(std::string("validation finding: missing text \"") + key + "\"");
    return *string;
  };
  ValidationFinding finding;
  auto severity = severityFromString(text("severity"));
  if (!severity) throw JSONDecodeError("validation finding: unknown severity");
  finding.severity = *severity;
  finding.field = text("field");
  finding.reason = text("reason");
  finding.rule = text("rule");
  if (const JSONValue* value = json["snippet"]; value && !value->isNull()) {
    auto string = value->stringValue();
    if (!string) throw JSONDecodeError("validation finding: \"snippet\" is not a text");
    finding.snippet = *string;
  }
  return finding;
}

CopyValidators::CopyValidatorError::CopyValidatorError(std::string platform)
    : platform_(std::move(platform)),
      message_(DomainText::fill(TW_L("unknown platform '%@'", "copy validator error"), {platform_})) {}

CopyValidators::CopyValidatorError CopyValidators::CopyValidatorError::unknownPlatform(std::string platform) {
  return CopyValidatorError(std::move(platform));
}

const std::vector<std::string>& CopyValidators::allCapsAllowlist() {
  static const std::vector<std::string> words = {
      "FREE", "HTTP", "HTTPS", "ASCII", "JSON", "HTML", "CSS", "PDF", "USB", "GPS", "WIFI", "MIDI",
      "OAUTH", "SAAS", "AI",  "ML",  "API", "URL", "UI",  "UX",  "FAQ", "BPM", "BMI", "GPA",
      "PM",   "AM",   "OK",  "VR",  "AR",  "USD", "EUR", "GBP", "JPY", "KRW"};
  return words;
}

const std::vector<std::string>& CopyValidators::appleTrademarks() {
  static const std::vector<std::string> terms = {"iPhone", "iPad",   "iPod",    "Apple", "Mac",     "iOS",
                                                 "iPadOS", "macOS",  "watchOS", "tvOS",  "AirPods", "Siri"};
  return terms;
}

std::optional<std::int64_t> CopyValidators::limit(std::string_view field, std::string_view platform) {
  const MetadataFieldTables::LimitTable* table = platform == "android" ? &MetadataFieldTables::androidLimits()
                                                 : platform == "ios"   ? &MetadataFieldTables::iosLimits()
                                                                       : nullptr;
  if (!table) return std::nullopt;
  auto found = table->find(field);
  if (found == table->end()) return std::nullopt;
  return found->second;
}

std::vector<ValidationFinding> CopyValidators::validateField(std::string_view field, std::string_view text,
                                                             std::string_view platform) {
  auto fieldLimit = limit(field, platform);
  if (!fieldLimit) {
    return {{ValidationFinding::Severity::blocker, std::string(field),
             DomainText::fill(TW_L("unknown field '%@' for platform '%@'", "copy finding: field, platform"),
                              {field, platform}),
             std::nullopt, "unknown_field"}};
  }
  std::vector<ValidationFinding> findings;
  std::int64_t count = MetadataField::charCount(text);
  if (count > *fieldLimit) {
    findings.push_back({ValidationFinding::Severity::blocker, std::string(field),
                        DomainText::fill(TW_L("%@/%@ chars — %@ exceeds the %@ cap",
                                              "copy finding: count, limit, field, platform"),
                                         {decimal(count), decimal(*fieldLimit), field, platform}),
                        std::nullopt, "metadata_char_cap"});
  }
  if (platform == "ios") {
    auto rules = copyRules(text, field, field == "keywords");
    findings.insert(findings.end(), rules.begin(), rules.end());
  }
  return findings;
}

std::vector<ValidationFinding> CopyValidators::validateFields(
    const std::vector<std::pair<std::string, std::string>>& fields, std::string_view platform) {
  std::vector<ValidationFinding> findings;
  for (const auto& [field, text] : fields) {
    auto more = validateField(field, text, platform);
    findings.insert(findings.end(), more.begin(), more.end());
  }
  return findings;
}

std::vector<ValidationFinding> CopyValidators::copyRules(std::string_view text, std::string_view field,
                                                         bool keywords) {
  using Severity = ValidationFinding::Severity;
  const ScalarText scalars(text);
  std::vector<ValidationFinding> findings;
  const std::string fieldName(field);

  for (const auto& match : scalarMatches(symbolRunPattern(), scalars)) {
    findings.push_back({Severity::blocker, fieldName,
                        TW_L("runs of repeated symbols are flagged as spam under App Store Review Guideline 2.3.7",
                             "copy finding"),
                        snippet(scalars, match.start, match.end), "asr_2_3_7_symbol_run"});
  }

  static const std::set<std::string, std::less<>> allowed(allCapsAllowlist().begin(), allCapsAllowlist().end());
  for (const auto& match : scalarMatches(allCapsPattern(), scalars)) {
    if (allowed.count(match.text)) continue;
    findings.push_back(
        {Severity::important, fieldName,
         DomainText::fill(TW_L("all-caps token `%@` may be flagged as spam under App Store Review Guideline 2.3.7 — "
                               "consider title-case",
                               "copy finding: the word"),
                          {match.text}),
         snippet(scalars, match.start, match.end), "asr_2_3_7_all_caps"});
  }

  auto emoji = scalarMatches(emojiPattern(), scalars);
  if (!emoji.empty()) {
    const auto& first = emoji.front();
    findings.push_back(
        {keywords ? Severity::blocker : Severity::polish, fieldName,
         keywords ? TW_L("emoji in keywords field violates App Store Review Guideline 4.5.3", "copy finding")
                  : TW_L("emoji may be flagged under App Store Review Guideline 2.3.7", "copy finding"),
         snippet(scalars, first.start, first.end), "asr_2_3_7_emoji"});
  }

  if (keywords) {
    for (const auto& term : appleTrademarks()) {
      std::size_t at = scalars.text().find(term);
      if (at == std::string::npos) continue;
      std::int64_t start = scalars.scalarAt(at);
      findings.push_back(
          {Severity::blocker, fieldName,
           DomainText::fill(TW_L("Apple trademark `%@` is not permitted in the keywords field per Review Guideline "
                                 "4.5.3",
                                 "copy finding: the trademark"),
                            {term}),
           snippet(scalars, start, start + static_cast<std::int64_t>(term.size())), "asr_4_5_3_apple_trademark"});
    }
  }
  return findings;
}

std::vector<ValidationFinding> CopyValidators::validateReply(std::string_view text, std::string_view platform) {
  std::int64_t cap = 0;
  if (platform == "android") cap = androidReplyCap;
  else if (platform == "ios") cap = iosReplyCap;
  else throw CopyValidatorError::unknownPlatform(std::string(platform));
  std::int64_t count = scalarCount(text);
  if (count <= cap) return {};
  return {{ValidationFinding::Severity::blocker, "body",
           DomainText::fill(TW_L("%@/%@ chars — reply exceeds the %@ cap", "copy finding: count, cap, platform"),
                            {decimal(count), decimal(cap), platform}),
           std::nullopt, "review_reply_char_cap"}};
}

bool CopyValidators::hasBlocker(const std::vector<ValidationFinding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const ValidationFinding& f) { return f.severity == ValidationFinding::Severity::blocker; });
}

}  // namespace tw
