#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"

namespace tw {

// The gem bin folders of the Ruby installations, newest series first, and which series an
// interpreter belongs to, so fastlane's environment finds the launcher of its own Ruby first.
struct RubyGemBins {
  RubyGemBins() = delete;

  struct CacheEntry {
    std::optional<std::string> version;
    Instant at{};
  };

  static constexpr double cacheTTL = 300;

  // Homebrew's gem roots (Apple silicon, Intel), then their Linux counterparts (Homebrew on Linux,
  // Debian's system gems).
  static const std::vector<std::string>& gemRoots();

  // The existing "<root>/<version>/bin" folders, highest version first; equal versions keep the
  // order of their roots. Unreadable roots are skipped.
  static std::vector<std::string> binDirectories(const std::vector<std::string>& roots);
  // The interpreter's RUBY_VERSION, probed at most once per 300 s per path (absent answers are
  // cached too).
  static std::optional<std::string> rubyVersion(const std::string& interpreter, Instant now,
                                                const std::map<std::string, std::string>& environment);
  // The folders of the Ruby's major.minor series first, each group in the given order.
  static std::vector<std::string> candidates(const std::vector<std::string>& folders,
                                             const std::optional<std::string>& rubyVersion);
  // Same first two version components.
  static bool compareVersions(std::string_view a, std::string_view b);
  // "3.3.0" for ".../gems/3.3.0/bin"; absent otherwise.
  static std::optional<std::string> gemDirVersion(std::string_view path);
  // The integers of a dotted version; empty when the text is no version.
  static std::vector<std::int64_t> versionComponents(std::string_view text);
  static void resetCache();

  // Runs `<interpreter> -e 'print RUBY_VERSION'` with a 2 s bound.
  static std::optional<std::string> probeRubyVersion(const std::string& interpreter,
                                                     const std::map<std::string, std::string>& environment);
};

}  // namespace tw
