#pragma once
// Rewrites the `version:` line of pubspec.yaml so a deploy uploads a build the store has not seen,
// keeping the key's spacing, the quotes and a trailing comment.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace tw {

class Regex;

struct VersionBumpResult {
  std::string before;
  std::string after;
  std::int64_t buildBefore = 0;
  std::int64_t buildAfter = 0;
  bool operator==(const VersionBumpResult&) const = default;
};

class VersionBumpError : public std::exception {
 public:
  enum class Kind {
    nonIntegerBuild,
    customVersionNonIntegerBuild,
    belowFloor,
    ioFailed,
    pubspecMissing,
    noVersionLine,
    substitutionFailed,
    buildOutOfRange,
  };

  VersionBumpError(Kind kind, std::string text = {}, std::int64_t build = 0, std::int64_t floor = 0);
  const char* what() const noexcept override { return message_.c_str(); }
  bool operator==(const VersionBumpError& other) const {
    return kind == other.kind && text == other.text && build == other.build && floor == other.floor;
  }

  Kind kind;
  std::string text;  // the raw token, the custom version or the I/O message
  std::int64_t build;
  std::int64_t floor;

 private:
  std::string message_;
};

namespace VersionBumper {

struct ParsedVersion {
  std::string raw;
  std::string name;
  std::int64_t build = 0;
  bool operator==(const ParsedVersion&) const = default;
};

struct Target {
  std::string name;
  std::int64_t build = 0;
  bool operator==(const Target&) const = default;
};

const Regex& versionLinePattern();
ParsedVersion parse(const std::string& pubspecText);
// The last dotted component raised by `step`; unchanged when it is not a whole number or would
// leave the 64-bit range.
std::string bumpPatch(const std::string& name, std::int64_t step);
Target target(const std::string& name, std::int64_t build, std::optional<std::int64_t> floor,
              const std::optional<std::string>& customVersion, bool isIos);
VersionBumpResult bump(const std::filesystem::path& projectRoot, std::optional<std::int64_t> floor,
                       const std::optional<std::string>& customVersion, bool isIos);

}  // namespace VersionBumper
}  // namespace tw
