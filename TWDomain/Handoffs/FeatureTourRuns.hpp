#pragma once
// The screenshot runs a feature-tour skill leaves under a project's screenshots/feature-tour/
// folder, one folder per run named by its timestamp. Read only.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

struct FeatureTourRun {
  std::string timestamp{};
  std::int64_t pngCount = 0;
  std::vector<std::string> pngPaths{};  // project-relative, by file name

  bool operator==(const FeatureTourRun&) const = default;
  // {"timestamp", "pngCount", "pngPaths"}
  JSONValue toJSON() const;
};

struct FeatureTourRuns {
  FeatureTourRuns() = delete;

  static constexpr std::size_t maxRuns = 20;
  static constexpr std::size_t maxPngsPerRun = 100;
  // A folder with more entries than this is read only this far: a tour leaves a few dozen
  // screenshots, and a runaway folder must not stall the tool that lists it.
  static constexpr std::size_t maxEntriesPerFolder = 10000;

  // "screenshots/feature-tour" under the project.
  static std::filesystem::path folder(const std::filesystem::path& projectRoot);
  // 1 to 32 characters, each a digit, "T", "Z", ":", "." or "-".
  static bool isTimestamp(std::string_view name);
  // 1 to 128 characters, each an ASCII letter, digit, "_", "-" or ".".
  static bool isFileName(std::string_view name);

  // Newest first, at most maxRuns. Never fails; symbolic links are never followed.
  static std::vector<FeatureTourRun> list(const std::filesystem::path& projectRoot);
  // One PNG of one run; the file need not exist. Throws TWError::ioFailed ("malformed
  // feature-tour timestamp", "malformed filename") or TWError::pathEscapes.
  static std::filesystem::path pngURL(const std::filesystem::path& projectRoot, std::string_view timestamp,
                                      std::string_view fileName);
  // The runs as the agent tools report them.
  static JSONValue listJSON(const std::filesystem::path& projectRoot);
};

}  // namespace tw
