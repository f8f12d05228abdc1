// The pubspec version rewrite. Build numbers and version components are checked before one is
// added, so a huge number is refused instead of wrapping round.
#include "TWDomain/Deploy/VersionBumper.hpp"

#include <charconv>
#include <limits>
#include <system_error>
#include <vector>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string bumpErrorMessage(VersionBumpError::Kind kind, const std::string& text, std::int64_t build, std::int64_t floor) {
  using Kind = VersionBumpError::Kind;
  switch (kind) {
    case Kind::nonIntegerBuild: return TW_L("pubspec.yaml has non-integer build number: '", "version bump") + text + "'";
    case Kind::customVersionNonIntegerBuild:
      return TW_L("customVersion has non-integer build number: '", "version bump") + text + "'";
    case Kind::belowFloor:
      return TW_L("customVersion build ", "version bump") + std::to_string(build) +
             TW_L(" is below the store's build floor (", "version bump") + std::to_string(floor) +
             TW_L(" — the highest build Play / TestFlight already has); pick a higher build number", "version bump");
    case Kind::ioFailed: return text;
    case Kind::pubspecMissing: return TW_L("pubspec.yaml missing", "version bump");
    case Kind::noVersionLine: return TW_L("pubspec.yaml has no `version:` line", "version bump");
    case Kind::substitutionFailed: return TW_L("failed to substitute version line", "version bump");
    case Kind::buildOutOfRange:
      return TW_L("the build number ", "version bump") + std::to_string(build) +
             TW_L(" is already the largest there can be; set a smaller one in pubspec.yaml", "version bump");
  }
  return {};
}

// A decimal integer with an optional sign, the whole text.
std::optional<std::int64_t> wholeInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> checkedSum(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

}  // namespace

VersionBumpError::VersionBumpError(Kind kind, std::string text, std::int64_t build, std::int64_t floor)
    : kind(kind), text(std::move(text)), build(build), floor(floor),
      message_(bumpErrorMessage(kind, this->text, build, floor)) {}

namespace VersionBumper {

const Regex& versionLinePattern() {
  static const Regex pattern(R"(^(version:[ \t]*)(["']?)([^\s"']+)\2([ \t]*#.*)?[ \t]*$)", Regex::Options{.multiline = true});
  return pattern;
}

ParsedVersion parse(const std::string& pubspecText) {
  std::optional<Regex::Match> match;
  try {
    match = versionLinePattern().search(pubspecText);
  } catch (const RegexLimitError&) {
  }
  if (!match) throw VersionBumpError(VersionBumpError::Kind::noVersionLine);
  const std::string raw(*match->group(pubspecText, 3));
  const std::size_t plus = raw.find('+');
  if (plus == std::string::npos) return {raw, raw, 0};
  const std::optional<std::int64_t> build = wholeInteger(std::string_view(raw).substr(plus + 1));
  if (!build) throw VersionBumpError(VersionBumpError::Kind::nonIntegerBuild, raw);
  return {raw, raw.substr(0, plus), *build};
}

std::string bumpPatch(const std::string& name, std::int64_t step) {
  if (step == 0) return name;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    pieces.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  while (pieces.size() < 3) pieces.push_back("0");
  const std::string& last = pieces.back();
  if (last.empty() || last.find_first_not_of("0123456789") != std::string::npos) return name;
  const std::optional<std::int64_t> value = wholeInteger(last);
  const std::optional<std::int64_t> raised = value ? checkedSum(*value, step) : std::nullopt;
  if (!raised) return name;
  pieces.back() = std::to_string(*raised);
  std::string joined;
  for (std::size_t index = 0; index < pieces.size(); ++index) joined += (index ? "." : "") + pieces[index];
  return joined;
}

Target target(const std::string& name, std::int64_t build, std::optional<std::int64_t> floor,
              const std::optional<std::string>& customVersion, bool isIos) {
  const std::optional<std::int64_t> next = checkedSum(build, 1);
  if (customVersion) {
    Target result;
    const std::size_t plus = customVersion->find('+');
    if (plus != std::string::npos) {
      const std::optional<std::int64_t> typed = wholeInteger(std::string_view(*customVersion).substr(plus + 1));
      if (!typed) throw VersionBumpError(VersionBumpError::Kind::customVersionNonIntegerBuild, *customVersion);
      result = {customVersion->substr(0, plus), *typed};
    } else {
      if (!next) throw VersionBumpError(VersionBumpError::Kind::buildOutOfRange, {}, build);
      result = {*customVersion, *next};
    }
    if (floor && result.build < *floor)
      throw VersionBumpError(VersionBumpError::Kind::belowFloor, {}, result.build, *floor);
    return result;
  }
  if (!next) throw VersionBumpError(VersionBumpError::Kind::buildOutOfRange, {}, build);
  const std::int64_t newBuild = floor && *floor > *next ? *floor : *next;
  return {bumpPatch(name, isIos ? 1 : newBuild - build), newBuild};
}

VersionBumpResult bump(const fs::path& projectRoot, std::optional<std::int64_t> floor,
                       const std::optional<std::string>& customVersion, bool isIos) {
  const fs::path pubspec = projectRoot / "pubspec.yaml";
  std::error_code error;
  if (!fs::exists(pubspec, error)) throw VersionBumpError(VersionBumpError::Kind::pubspecMissing);
  const std::optional<std::string> text = ProjectText::readText(pubspec);
  if (!text)
    throw VersionBumpError(VersionBumpError::Kind::ioFailed,
                           TW_L("pubspec.yaml unreadable: ", "version bump") + std::string("not a readable UTF-8 file"));
  const ParsedVersion parsed = parse(*text);
  const Target wanted = target(parsed.name, parsed.build, floor, customVersion, isIos);
  const std::string token = wanted.name + "+" + std::to_string(wanted.build);
  std::optional<Regex::Match> match;
  try {
    match = versionLinePattern().search(*text);
  } catch (const RegexLimitError&) {
  }
  if (!match) throw VersionBumpError(VersionBumpError::Kind::substitutionFailed);
  const std::string quote(match->group(*text, 2).value_or(""));
  const std::string line = std::string(*match->group(*text, 1)) + quote + token + quote +
                           std::string(match->group(*text, 4).value_or(""));
  const std::string updated = text->substr(0, match->start()) + line + text->substr(match->end());
  try {
    AtomicFile::writeString(updated, pubspec);
  } catch (const std::exception& failure) {
    throw VersionBumpError(VersionBumpError::Kind::ioFailed,
                           TW_L("pubspec.yaml write failed: ", "version bump") + std::string(failure.what()));
  }
  return {parsed.raw, token, parsed.build, wanted.build};
}

}  // namespace VersionBumper
}  // namespace tw
