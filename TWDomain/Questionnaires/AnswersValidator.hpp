#pragma once
// Validation of the answers files: answers.json through the play-console-questionnaires skill's
// validate_answers.py in a child process, ios-answers.json in process.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWDomain/Questionnaires/OrderedJSON.hpp"

namespace tw {

struct ValidationIssue {
  std::string path;
  std::string message;
  std::string severity;  // "error" or "warning"
  bool operator==(const ValidationIssue&) const = default;
  JSONValue toJSON() const;
};

struct AnswersValidationResult {
  bool valid = true;
  std::vector<ValidationIssue> errors;
  bool operator==(const AnswersValidationResult&) const = default;
  JSONValue toJSON() const;
  static AnswersValidationResult from(std::vector<ValidationIssue> issues);
};

// Results of the script per file and flag, for a short time; in memory only.
class ValidatorCache {
 public:
  struct Entry {
    std::string signature;
    std::chrono::steady_clock::time_point at;
    AnswersValidationResult result;
  };
  static constexpr std::chrono::duration<double> ttl{30.0};
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit ValidatorCache(Clock clock = [] { return std::chrono::steady_clock::now(); }) : clock_(std::move(clock)) {}
  std::optional<AnswersValidationResult> lookup(const std::string& key, const std::string& signature) const;
  void store(const std::string& key, const std::string& signature, AnswersValidationResult result);

 private:
  Clock clock_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

struct AndroidAnswersValidator {
  struct RunResult {
    std::int32_t rc = 0;
    std::string stdoutText;
    std::string stderrText;  // the retained tail
    bool timedOut = false;      // killed with its process group at the time limit
    bool outputCapped = false;  // killed for writing more than the output cap
    double timeLimitSeconds = AndroidAnswersValidator::timeLimitSeconds;
  };
  using Runner = std::function<RunResult(const std::vector<std::string>& arguments)>;

  static constexpr std::size_t stderrTailBytes = 16384;
  static constexpr double timeLimitSeconds = 30.0;
  static constexpr std::size_t stdoutCapBytes = 4 * 1024 * 1024;

  Runner runner;
  std::function<std::optional<std::string>()> validatorPath;
  std::function<std::optional<std::string>()> schemaPath;
  std::shared_ptr<ValidatorCache> cache = std::make_shared<ValidatorCache>();

  // Throws AnswersError 500 when the script is not configured, missing or cannot start.
  AnswersValidationResult validate(const std::filesystem::path& folder, bool allowReviewMarkers) const;

  static std::vector<ValidationIssue> parseReport(std::string_view stdoutText);
  static std::int64_t modificationStamp(const std::filesystem::path& file);
  // The last two non-empty stderr lines joined by a space, trimmed, at most 300 characters.
  static std::string stderrTail(std::string_view stderrText);
};

// The default runner: /usr/bin/env with the arguments, in a process group of its own, killed at
// the time limit or once its output passes the cap. `path` replaces PATH when given.
AndroidAnswersValidator::Runner groupProcessRunner(std::function<std::optional<std::string>()> path = {},
                                                   double timeLimitSeconds = AndroidAnswersValidator::timeLimitSeconds);

namespace IosAnswersValidator {
inline const std::vector<std::string>& requiredSections() {
  static const std::vector<std::string> sections{"privacy_labels", "content_rights", "age_rating", "export_compliance"};
  return sections;
}
AnswersValidationResult validate(const OrderedJSON& document, bool allowReviewMarkers);
}  // namespace IosAnswersValidator

}  // namespace tw
