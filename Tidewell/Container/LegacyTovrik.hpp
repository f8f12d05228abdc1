#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// A read-only look at the earlier tool's (tovrik's) data folders and its job locks. Writes,
// moves and deletes nothing; keeps no state.
struct LegacyTovrik {
  struct HeldLock {
    std::optional<std::string> jobId;
    std::optional<std::string> lane;
    std::optional<std::string> platform;
    std::optional<std::string> startedAt;
    bool operator==(const HeldLock&) const = default;
  };
  using Liveness = std::function<bool(std::int32_t pid)>;

  // The earlier tool's folder under the Application Support stand-in ($XDG_DATA_HOME/tovrik),
  // then <repository>/.runtime when a repository path is saved; only folders that exist, each
  // once, in that order. "~" in the repository path is the given home folder.
  static std::vector<std::filesystem::path> supportDirectories(const std::optional<std::string>& repositoryPath,
                                                               const std::filesystem::path& home);
  // The live lock <folder>/locks/<appId>.<platform>.lock, or none.
  static std::optional<HeldLock> heldLock(const std::filesystem::path& folder, const std::string& appId,
                                          const std::string& platform, const Liveness& isAlive);
  // The first live lock across supportDirectories.
  static std::optional<HeldLock> scan(const std::optional<std::string>& repositoryPath, const std::string& appId,
                                      const std::string& platform, const std::filesystem::path& home,
                                      const Liveness& isAlive);
};

}  // namespace tw
