#pragma once
// The competitor list of one app: <project>/.tovrik/competitors.json. The lenient reader takes a
// list it cannot understand for an empty one, but reports a file it cannot read at all (too
// large, not a regular file) with ProjectJSONFile::Unreadable; every write goes through the
// strict reader first, so a damaged list, or one of another format version, is never silently
// replaced.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "TWDomain/Competitors/CompetitorRecords.hpp"

namespace tw {

struct CompetitorStore {
  class UnreadableFile : public std::runtime_error {
   public:
    explicit UnreadableFile(const std::string& path);
    std::string path;
  };

  static std::filesystem::path fileURL(const std::filesystem::path& project);
  static CompetitorConfig read(const std::filesystem::path& project);
  static CompetitorConfig readStrict(const std::filesystem::path& project);
  static void write(const std::filesystem::path& project, const CompetitorConfig& config);
};

}  // namespace tw
