#include "TWDomain/FastlaneRunner/DeployCtx.hpp"

#include <charconv>

#include "TWCore/Regex.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Deploy/DeliverLogDiagnostics.hpp"

namespace tw {

namespace {

Regex::Options insensitive() {
  Regex::Options options;
  options.caseInsensitive = true;
  return options;
}

const Regex& versionCodePattern() {
  static const Regex pattern(R"(versionCode[\s:=]+(\d+))", insensitive());
  return pattern;
}
const Regex& versionNamePattern() {
  static const Regex pattern(R"(versionName[\s:=]+['"]?([\d.]+)['"]?)", insensitive());
  return pattern;
}
const Regex& trackPattern() {
  static const Regex pattern(R"(track[\s:=]+['"]?(internal|alpha|beta|production)['"]?)", insensitive());
  return pattern;
}
const Regex& releaseStatusPattern() {
  static const Regex pattern(R"(release[_\s]?status[\s:=]+['"]?(draft|inProgress|halted|completed)['"]?)",
                             insensitive());
  return pattern;
}
const Regex& colourSequencePattern() {
  static const Regex pattern(R"(\x1b\[[0-9;]*[A-Za-z])");
  return pattern;
}

std::optional<std::string> firstGroup(const Regex& pattern, std::string_view text) {
  try {
    if (auto match = pattern.search(text))
      if (auto group = match->group(text, 1)) return std::string(*group);
  } catch (const RegexLimitError&) {
  }
  return std::nullopt;
}

bool seen(const Regex& pattern, std::string_view text) {
  try {
    return pattern.matches(text);
  } catch (const RegexLimitError&) {
    return false;
  }
}

struct FlagPattern {
  bool DeployCtx::*flag;
  Regex pattern;
};

const std::vector<FlagPattern>& androidFlags() {
  static const std::vector<FlagPattern> flags = [] {
    std::vector<FlagPattern> list;
    list.push_back({&DeployCtx::editExpiredSeen, Regex("This edit has expired", insensitive())});
    list.push_back({&DeployCtx::noReleaseOnTrackSeen,
                    Regex(R"(supply/lib/supply/uploader\.rb.*undefined method.*nil)", insensitive())});
    list.push_back({&DeployCtx::draftAppRequiredSeen,
                    Regex("Only releases with status draft may be created on draft app", insensitive())});
    list.push_back({&DeployCtx::rolloutWithDraftSeen,
                    Regex(R"(Cannot specify rollout percentage when the release status is set to ['"]?draft['"]?)",
                          insensitive())});
    return list;
  }();
  return flags;
}

const std::vector<FlagPattern>& iosFlags() {
  static const std::vector<FlagPattern> flags = [] {
    std::vector<FlagPattern> list;
    list.push_back({&DeployCtx::noEditableVersionSeen, Regex("Could not find a version to edit", insensitive())});
    list.push_back({&DeployCtx::screenshotSetFullSeen, Regex("Too many screenshots found for device", insensitive())});
    list.push_back({&DeployCtx::screenshotRetrySeen, Regex("Failed to upload all screenshots", insensitive())});
    return list;
  }();
  return flags;
}

}  // namespace

void DeployCtx::writeLog(std::string_view line) {
  if (!logHandle) return;
  std::fwrite(line.data(), 1, line.size(), logHandle);
  std::fputc('\n', logHandle);
  std::fflush(logHandle);
}

void DeployCtx::closeLog() {
  if (logHandle) std::fclose(logHandle);
  logHandle = nullptr;
}

void DeployCtx::observe(std::string_view text, bool android) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(text);
  if (!trimmed.empty()) {
    lastMeaningful = trimmed;
    if (std::optional<std::string> key = DeliverLogDiagnostics::keyErrorLine(trimmed)) {
      std::string plain = trimmed;
      try {
        plain = colourSequencePattern().replacingAll(trimmed, "");
      } catch (const RegexLimitError&) {
      }
      if (plain.rfind("[!]", 0) == 0) lastBangLine = *key;
    }
  }
  if (!parsedVersionCode) {
    if (auto code = firstGroup(versionCodePattern(), text)) {
      std::int64_t value = 0;
      auto [end, error] = std::from_chars(code->data(), code->data() + code->size(), value);
      if (error == std::errc() && end == code->data() + code->size()) parsedVersionCode = value;
    }
  }
  if (!parsedVersionName) parsedVersionName = firstGroup(versionNamePattern(), text);
  if (auto track = firstGroup(trackPattern(), text)) parsedTrack = track;
  if (auto status = firstGroup(releaseStatusPattern(), text)) parsedReleaseStatus = status;
  for (const FlagPattern& entry : android ? androidFlags() : iosFlags())
    if (!(this->*entry.flag) && seen(entry.pattern, text)) this->*entry.flag = true;
}

}  // namespace tw
