#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWCore/ISODate.hpp"

namespace tw {

class ErrorJournal;
class TWPaths;

// Finds the crash reports of our two programs written since the last look (the .crash text
// reports of our fatal-signal handler, and .ips reports where a platform writes those), reads a
// one-line summary out of each, and keeps a watermark so each crash is reported once.
// Synchronous blocking file work; never throws.
struct CrashReportScanner {
  CrashReportScanner() = delete;

  struct Report {
    std::filesystem::path url;
    std::string process;  // "Tidewell" or "tw"
    Instant date;         // the report file's modification time
    std::string summary;
    bool operator==(const Report&) const = default;
  };

  static constexpr std::string_view reportsFolderName = "crash-reports";
  static constexpr std::string_view stateFileName = "crash-cursor.json";
  static constexpr std::size_t defaultLimit = 10;
  static constexpr double defaultLookback = 604800;  // seven days, in seconds

  // File-name prefix → program name: "Tidewell-" → "Tidewell", "tw-20" → "tw".
  static const std::vector<std::pair<std::string, std::string>>& reportPrefixes();

  // logs/crash-reports under the data root, where the crash handler writes.
  static std::filesystem::path defaultDirectory(const TWPaths& paths);
  // logs/crash-cursor.json under the data root.
  static std::filesystem::path defaultStateFile(const TWPaths& paths);

  // Reports newer than the watermark (or than now − lookback when there is none), oldest first,
  // the newest `limit` of them. The watermark moves past every report seen, returned or not.
  static std::vector<Report> scan(const std::filesystem::path& directory, const std::filesystem::path& stateFile,
                                  Instant now, std::size_t limit, double lookbackSeconds);

  static std::optional<Instant> lastSeen(const std::filesystem::path& stateFile);
  // Failures are ignored: the old watermark stays.
  static void saveLastSeen(const std::filesystem::path& stateFile, Instant instant);

  // A one-line summary; at worst the file name.
  static std::string summarize(const std::filesystem::path& url);

  // Journals each report as the start-up does: level error, source "crash_report", the program
  // as category, the summary as message, "path" and "crashedAt" as context, at the crash time.
  static void record(const std::vector<Report>& reports, ErrorJournal& journal);
};

}  // namespace tw
