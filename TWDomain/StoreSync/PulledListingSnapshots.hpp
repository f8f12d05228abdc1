#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/ISODate.hpp"

namespace tw {

struct PullPromoteOutcome {
  std::vector<std::string> written;  // project-relative, in the order of the moves
  std::optional<std::string> snapshotID;
  bool operator==(const PullPromoteOutcome&) const = default;
};

struct PullRestoreResult {
  std::vector<std::string> restoredFiles;
  std::vector<std::string> deletedFiles;
  bool operator==(const PullRestoreResult&) const = default;
};

// Makes a pull's promotion into the project reversible: every file it overwrites or deletes is
// copied into a snapshot folder first, with a manifest that also lists the files it creates.
// Nothing outside the project root is ever written, removed or restored.
struct PullSnapshots {
  PullSnapshots() = delete;

  using Move = std::pair<std::filesystem::path, std::filesystem::path>;  // staged source, project file

  struct Snapshot {
    std::string snapshotID;
    std::filesystem::path snapshotDir;
    bool operator==(const Snapshot&) const = default;
  };

  struct Manifest {
    std::vector<std::string> overwrites;
    std::vector<std::string> created;
    std::string snapshotID;
    std::optional<std::string> projectRoot;
    bool operator==(const Manifest&) const = default;

    // Pretty JSON, keys in the order overwrites, created, snapshot_id, project_root.
    std::string encoded() const;
    // Throws JSONParseError / JSONDecodeError.
    static Manifest decode(std::string_view bytes);
  };

  static constexpr const char* manifestName = "_manifest.json";

  // The png/jpg/jpeg files beside the given destinations that are not among them, sorted.
  static std::vector<std::filesystem::path> staleImages(const std::vector<std::filesystem::path>& destinations);

  // Snapshot, then copy. Throws PullSpecError or a file-system error when the snapshot cannot be
  // taken (the project is untouched), PullFailedError when the promotion failed.
  static PullPromoteOutcome promote(const std::vector<Move>& moves, const std::vector<std::filesystem::path>& deletions,
                                    const std::filesystem::path& projectRoot, const std::filesystem::path& dataRoot,
                                    const std::string& backupsFolder,
                                    const std::optional<std::filesystem::path>& logPath);

  static std::optional<Snapshot> take(const std::filesystem::path& projectRoot, const std::filesystem::path& dataRoot,
                                      const std::string& backupsFolder,
                                      const std::vector<std::filesystem::path>& overwrites,
                                      const std::vector<std::filesystem::path>& created, Instant now);

  static std::vector<std::string> copyIntoProject(const std::vector<Move>& moves,
                                                  const std::vector<std::filesystem::path>& deletions,
                                                  const std::filesystem::path& projectRoot,
                                                  const std::optional<Snapshot>& snapshot,
                                                  const std::optional<std::filesystem::path>& logPath);

  static PullRestoreResult restore(const std::filesystem::path& projectRoot, const std::filesystem::path& snapshotDir);

  // "2026-12-15T19-47-46Z-3f9a1c2e"
  static std::string makeSnapshotID(Instant at);
  // Throws PullSpecError "path not under project root: <file>".
  static std::string relativePath(const std::filesystem::path& projectRoot, const std::filesystem::path& file);
  // Throws PullSpecError "path escapes project root: <relative>".
  static void checkInside(const std::filesystem::path& projectRoot, const std::string& relative);
};

}  // namespace tw
