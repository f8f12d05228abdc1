#include "TWDomain/Questionnaires/AnswersValidator.hpp"

#include <sys/stat.h>

#include <cmath>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Questionnaires/AnswersIO.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "TWCore/TextTrim.hpp"

extern char** environ;

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string validatorTrimmedBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string validatorTrimmedOfChars(std::string_view text, std::string_view characters) {
  const auto first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(characters);
  return std::string(text.substr(first, last - first + 1));
}

bool validatorPathExists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// Replaces ill-formed UTF-8 with U+FFFD (the parser reads raw bytes that way).
std::string validatorDecodedText(const std::string& bytes) {
  if (Regex::isValidUTF8(bytes)) return bytes;
  return *OrderedJSON::parse(OrderedJSON::quoted(bytes)).stringValue();
}

std::string validatorCutToCharacters(const std::string& text, std::size_t limit) {
  return std::string(leadingCodePoints(text, limit));
}

}  // namespace

JSONValue ValidationIssue::toJSON() const {
  return JSONValue::object({{"path", path}, {"message", message}, {"severity", severity}});
}

JSONValue AnswersValidationResult::toJSON() const {
  JSONValue::Array issues;
  for (const auto& issue : errors) issues.push_back(issue.toJSON());
  return JSONValue::object({{"valid", valid}, {"errors", JSONValue(std::move(issues))}});
}

AnswersValidationResult AnswersValidationResult::from(std::vector<ValidationIssue> issues) {
  AnswersValidationResult result;
  result.errors = std::move(issues);
  for (const auto& issue : result.errors)
    if (issue.severity == "error") result.valid = false;
  return result;
}

std::optional<AnswersValidationResult> ValidatorCache::lookup(const std::string& key,
                                                              const std::string& signature) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end() || found->second.signature != signature) return std::nullopt;
  if (clock_() - found->second.at >= ttl) return std::nullopt;
  return found->second.result;
}

void ValidatorCache::store(const std::string& key, const std::string& signature, AnswersValidationResult result) {
  std::lock_guard lock(mutex_);
  entries_[key] = Entry{signature, clock_(), std::move(result)};
}

AnswersValidationResult AndroidAnswersValidator::validate(const fs::path& folder, bool allowReviewMarkers) const {
  const fs::path answers = folder / AnswersIO::androidFileName;
  if (!validatorPathExists(answers.string())) {
    return AnswersValidationResult::from(
        {{"", TW_L("answers.json not found — initialize from an archetype first", ""), "error"}});
  }
  const std::optional<std::string> configured = validatorPath ? validatorPath() : std::nullopt;
  if (!configured || configured->empty())
    throw AnswersError(500, TW_L("validate_answers skill path not configured", ""));
  const std::string script = TWConfig::expandingTilde(*configured);
  if (!validatorPathExists(script)) throw AnswersError(500, localized("validate_answers.py missing at ") + script);

  const std::string standardized = answers.lexically_normal().string();
  const std::string key = standardized + "|" + (allowReviewMarkers ? "true" : "false");
  const std::string signature = standardized + "|" + std::to_string(modificationStamp(answers));
  if (cache) {
    if (auto hit = cache->lookup(key, signature)) return *hit;
  }

  std::vector<std::string> arguments{"python3", script, standardized};
  if (const auto schema = schemaPath ? schemaPath() : std::nullopt; schema && !schema->empty()) {
    const std::string expanded = TWConfig::expandingTilde(*schema);
    if (validatorPathExists(expanded)) {
      arguments.push_back("--schema");
      arguments.push_back(expanded);
    }
  }
  if (allowReviewMarkers) arguments.push_back("--allow-review-markers");

  RunResult run;
  try {
    run = runner(arguments);
  } catch (const std::exception& error) {
    throw AnswersError(500, localized("validate_answers.py failed to launch: ") + error.what());
  }

  std::vector<ValidationIssue> issues = parseReport(run.stdoutText);
  if (run.timedOut || run.outputCapped) {
    // A runaway script's partial report is not trusted.
    const std::string message =
        run.timedOut ? localizedFormat("validate_answers.py did not finish within %lld seconds and was stopped",
                                       {std::llround(run.timeLimitSeconds)})
                     : localizedFormat("validate_answers.py wrote more than %lld bytes and was stopped",
                                       {static_cast<long long>(stdoutCapBytes)});
    return AnswersValidationResult::from({{"", message, "error"}});
  }
  AnswersValidationResult result = AnswersValidationResult::from(std::move(issues));
  if (run.rc != 0 && result.valid) {
    const std::string tail = stderrTail(run.stderrText);
    std::string message = localized("validate_answers.py exited ") + std::to_string(run.rc) +
                          localized(" without a report");
    if (!tail.empty()) message += ": " + tail;
    result.errors.push_back({"", message, "error"});
    result.valid = false;
  }
  if (cache) cache->store(key, signature, result);
  return result;
}

std::vector<ValidationIssue> AndroidAnswersValidator::parseReport(std::string_view stdoutText) {
  static const Regex markerHeader(R"(^\s*\d+\s+unresolved __REVIEW__ marker\(s\):\s*$)");
  static const Regex item(R"(^\s*-\s+(.*)$)");
  enum class Mode { none, structural, markers };
  Mode mode = Mode::none;
  std::vector<ValidationIssue> issues;
  std::size_t start = 0;
  while (start <= stdoutText.size()) {
    const std::size_t end = stdoutText.find('\n', start);
    const std::string_view line =
        stdoutText.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? stdoutText.size() + 1 : end + 1;

    if (validatorTrimmedBlanks(line) == "Structural errors:") {
      mode = Mode::structural;
      continue;
    }
    std::optional<Regex::Match> header;
    std::optional<Regex::Match> bullet;
    try {
      header = markerHeader.search(line);
      if (!header) bullet = item.search(line);
    } catch (const RegexLimitError&) {
      continue;
    }
    if (header) {
      mode = Mode::markers;
      continue;
    }
    if (!bullet || mode == Mode::none) continue;
    const std::string text(bullet->group(line, 1).value_or(""));
    const std::size_t colon = text.find(':');
    if (mode == Mode::structural) {
      if (colon == std::string::npos) {
        issues.push_back({"", text, "error"});
        continue;
      }
      const std::string rest = validatorTrimmedBlanks(std::string_view(text).substr(colon + 1));
      issues.push_back({validatorTrimmedBlanks(std::string_view(text).substr(0, colon)), rest.empty() ? text : rest, "error"});
    } else {
      const std::string prefix = "unresolved __REVIEW__: ";
      if (colon == std::string::npos) {
        issues.push_back({"", prefix + text, "warning"});
        continue;
      }
      issues.push_back({validatorTrimmedBlanks(std::string_view(text).substr(0, colon)),
                        prefix + validatorTrimmedBlanks(std::string_view(text).substr(colon + 1)), "warning"});
    }
  }
  return issues;
}

std::int64_t AndroidAnswersValidator::modificationStamp(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return 0;
  const long double nanos = static_cast<long double>(info.st_mtim.tv_sec) * 1e9L + info.st_mtim.tv_nsec;
  if (!(nanos < 9.2e18L && nanos > -9.2e18L)) return 0;
  return static_cast<std::int64_t>(std::llround(nanos));
}

std::string AndroidAnswersValidator::stderrTail(std::string_view stderrText) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= stderrText.size()) {
    const std::size_t end = stderrText.find('\n', start);
    const std::string_view piece =
        stderrText.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!piece.empty()) pieces.push_back(piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string joined;
  const std::size_t from = pieces.size() > 2 ? pieces.size() - 2 : 0;
  for (std::size_t i = from; i < pieces.size(); ++i) joined += (i > from ? " " : "") + std::string(pieces[i]);
  return validatorCutToCharacters(validatorTrimmedBlanks(joined), 300);
}

AndroidAnswersValidator::Runner groupProcessRunner(std::function<std::optional<std::string>()> path,
                                                   double timeLimitSeconds) {
  return [path = std::move(path), timeLimitSeconds](const std::vector<std::string>& arguments) {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      const auto equals = text.find('=');
      if (equals != std::string_view::npos)
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    if (path) {
      if (auto loginPath = path(); loginPath && !loginPath->empty()) environment["PATH"] = *loginPath;
    }
    std::vector<std::string> argv{"/usr/bin/env"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const BoundedProcess::Result run =
        BoundedProcess::run(argv, std::nullopt, environment, timeLimitSeconds, 0.25, 2.0,
                            AndroidAnswersValidator::stdoutCapBytes);
    AndroidAnswersValidator::RunResult result;
    result.rc = run.exitCode;
    result.stdoutText = validatorDecodedText(run.stdoutData);
    const std::string& err = run.stderrData;
    result.stderrText = validatorDecodedText(err.size() > AndroidAnswersValidator::stderrTailBytes
                                        ? err.substr(err.size() - AndroidAnswersValidator::stderrTailBytes)
                                        : err);
    result.timedOut = run.timedOut;
    result.outputCapped = run.outputCapped;
    result.timeLimitSeconds = timeLimitSeconds;
    return result;
  };
}

AnswersValidationResult IosAnswersValidator::validate(const OrderedJSON& document, bool allowReviewMarkers) {
  std::vector<ValidationIssue> issues;
  for (const auto& section : requiredSections()) {
    const OrderedJSON* value = document.value(section);
    if (!value) {
      issues.push_back({section, localized("missing iOS section '") + section + "'", "error"});
    } else if (!value->objectPairs()) {
      issues.push_back({section, localized("section '") + section + localized("' must be an object"), "error"});
    }
  }
  AnswersIO::walkLeaves(document, [&](const std::string& path, const OrderedJSON& value) {
    const std::string* text = value.stringValue();
    if (!text || !text->starts_with("__REVIEW__")) return;
    std::string reason = validatorTrimmedBlanks(validatorTrimmedOfChars(std::string_view(*text).substr(10), ": "));
    if (reason.empty()) reason = TW_L("(no reason)", "");
    issues.push_back({path, "unresolved __REVIEW__: " + reason, allowReviewMarkers ? "warning" : "error"});
  });
  return AnswersValidationResult::from(std::move(issues));
}

}  // namespace tw
