#pragma once
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

// One finding of the copy checks.
struct ValidationFinding {
  enum class Severity { blocker, important, polish };

  Severity severity = Severity::blocker;
  std::string field;
  std::string reason;
  std::optional<std::string> snippet;  // absent for cap findings
  std::string rule;

  bool operator==(const ValidationFinding&) const = default;

  // {"severity", "field", "reason", "snippet" (only when present), "rule"}.
  JSONValue toJSON() const;
  static ValidationFinding fromJSON(const JSONValue& json);
};

std::string toString(ValidationFinding::Severity severity);
std::optional<ValidationFinding::Severity> severityFromString(std::string_view text);

// Checks listing text before it leaves the machine: field caps on both stores, and the App Store
// copy rules (symbol runs, all-caps words, emoji, Apple trademarks in keywords) on iOS fields.
// Pure; safe from any thread.
struct CopyValidators {
  CopyValidators() = delete;

  class CopyValidatorError : public std::exception {
   public:
    enum class Kind { unknownPlatform };
    static CopyValidatorError unknownPlatform(std::string platform);
    Kind kind() const { return Kind::unknownPlatform; }
    const std::string& platform() const { return platform_; }
    const char* what() const noexcept override { return message_.c_str(); }
    bool operator==(const CopyValidatorError& other) const { return platform_ == other.platform_; }

   private:
    explicit CopyValidatorError(std::string platform);
    std::string platform_;
    std::string message_;
  };

  static constexpr std::int64_t androidReplyCap = 350;
  static constexpr std::int64_t iosReplyCap = 5970;
  static constexpr std::int64_t snippetContext = 12;
  static constexpr std::int64_t snippetMaxScalars = 80;

  // (field key, text) pairs in order; the findings of each, concatenated.
  static std::vector<ValidationFinding> validateFields(const std::vector<std::pair<std::string, std::string>>& fields,
                                                       std::string_view platform);
  static std::vector<ValidationFinding> validateField(std::string_view field, std::string_view text,
                                                      std::string_view platform);
  static std::vector<ValidationFinding> copyRules(std::string_view text, std::string_view field, bool keywords);
  // The field's limit on "android" or "ios"; none for other platforms and unknown keys.
  static std::optional<std::int64_t> limit(std::string_view field, std::string_view platform);
  // Throws CopyValidatorError for a platform other than "android" and "ios".
  static std::vector<ValidationFinding> validateReply(std::string_view text, std::string_view platform);
  static bool hasBlocker(const std::vector<ValidationFinding>& findings);

  static const std::vector<std::string>& allCapsAllowlist();
  static const std::vector<std::string>& appleTrademarks();
};

}  // namespace tw
