#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"

namespace tw {

// The Files tab's file-system back end: stateless, blocking operations on project folders.
struct FileExplorer {
  FileExplorer() = delete;

  struct Entry {
    std::string name;
    std::string path;
    bool isDirectory = false;  // a folder, and not a symbolic link
    bool isSymlink = false;    // never followed
    std::int64_t size = 0;
    std::optional<Instant> modified;
    bool operator==(const Entry&) const = default;
  };

  struct Preview {
    std::optional<std::string> text;  // none for a binary file
    bool isBinary = false;
    bool truncated = false;
    std::int64_t byteSize = 0;
    bool operator==(const Preview&) const = default;
  };

  struct ContentMatch {
    std::string path;
    int line = 0;
    std::string text;
    std::string id() const { return path + ":" + std::to_string(line); }
    bool operator==(const ContentMatch&) const = default;
  };

  struct ContentSearchOutcome {
    std::vector<ContentMatch> matches;
    bool truncated = false;
    bool operator==(const ContentSearchOutcome&) const = default;
  };

  static constexpr std::size_t previewByteLimit = 1'500'000;
  static constexpr std::size_t contentMatchLimit = 500;
  static constexpr std::size_t binarySniffBytes = 8000;
  static constexpr std::size_t walkFileLimit = 25'000;
  static constexpr std::size_t ignoreBatchSize = 500;
  static constexpr std::size_t scanFileLimit = 3000;
  static constexpr std::size_t scanByteLimit = 262'144;
  static constexpr std::size_t matchTextCharacters = 240;
  // A cap on git's file listings: far beyond any project, short of exhausting memory.
  static constexpr std::size_t listingByteCap = 64 * 1024 * 1024;

  static bool isSkippedName(std::string_view name) { return name == ".git"; }

  // Never fails: a folder that cannot be read (missing, no permission) lists as empty, and
  // `unreadableReason`, when given, receives the system's text for why.
  static std::vector<Entry> listDirectory(const std::string& folder, std::string* unreadableReason = nullptr);
  // None when the file cannot be opened, or is not a regular file.
  static std::optional<Preview> preview(const std::string& file);
  // Throws TWError::ioFailed.
  static void createFile(const std::string& path);
  static std::vector<std::string> allFiles(const std::optional<std::string>& repoRoot, const std::string& projectRoot);
  static std::vector<std::string> walkFiles(const std::string& root);
  static std::set<std::string> ignoredPaths(const std::string& repoRoot, const std::vector<std::string>& paths);
  static std::string gitQuoted(std::string_view path);
  static bool needsGitQuoting(std::string_view path);

  static ContentSearchOutcome searchContents(const std::string& folder, bool inRepository, const std::string& query);
  static ContentSearchOutcome parseGrepOutput(std::string_view output);
  static ContentSearchOutcome scanContents(const std::string& folder, const std::string& query);
  static std::vector<std::string_view> splitLines(std::string_view text, bool keepEmpty);
};

}  // namespace tw
