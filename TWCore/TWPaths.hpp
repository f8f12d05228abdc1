#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The data root and every file and folder the application keeps under it. A plain value: the
// members only compute paths; ensureDirectories, ensurePrivateDirectory and the ensure... helpers
// are the only ones that touch the disk. Folder paths carry no trailing "/".
class TWPaths {
 public:
  explicit TWPaths(std::filesystem::path root) : root_(std::move(root)) {}

  // $XDG_DATA_HOME/Tidewell (default ~/.local/share/Tidewell). Touches nothing on disk.
  // Throws TWError::ioFailed when no home folder can be found at all.
  static TWPaths defaultRoot();
  // The Application Support stand-in: $XDG_DATA_HOME when absolute, else ~/.local/share.
  static std::filesystem::path applicationSupportDirectory();
  // The earlier tool's own data folder: $XDG_DATA_HOME/tovrik.
  static std::filesystem::path legacyToolDirectory();

  static constexpr std::string_view projectStateFolderName = ".tovrik";

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path configFile() const { return root_ / "config.json"; }
  std::filesystem::path instanceLockFile() const { return root_ / "tw.lock"; }
  std::filesystem::path stateDirectory() const { return root_ / "state"; }
  std::filesystem::path jobsDirectory() const { return root_ / "jobs"; }
  std::filesystem::path locksDirectory() const { return root_ / "locks"; }
  std::filesystem::path cachesDirectory() const { return root_ / "caches"; }
  std::filesystem::path uploadsTempDirectory() const { return root_ / "uploads-tmp"; }
  std::filesystem::path runDirectory() const { return root_ / "run"; }
  std::filesystem::path agentSocket() const { return runDirectory() / "agent.sock"; }
  std::filesystem::path logsDirectory() const { return root_ / "logs"; }
  std::filesystem::path keysDirectory() const { return root_ / "keys"; }
  std::filesystem::path appStoreConnectKeysDirectory() const { return keysDirectory() / "AppStoreConnect"; }
  std::filesystem::path androidKeysDirectory() const { return keysDirectory() / "Android"; }
  std::filesystem::path googlePlayKeysDirectory() const { return keysDirectory() / "GooglePlay"; }
  // The name is appended as one component, unchecked: callers pass fixed names.
  std::filesystem::path cacheDirectory(std::string_view name) const { return cachesDirectory() / name; }
  std::filesystem::path stateFile(std::string_view name) const { return stateDirectory() / name; }

  // Creates the root, state/, jobs/, locks/, caches/, uploads-tmp/ and run/ with mode 0700
  // whatever the umask, tightens a root of ours to 0700 (tightenRoot), then run/ (a failure of
  // that is left to runDirectoryProblem). Throws std::filesystem::filesystem_error for the first
  // folder that cannot be created.
  void ensureDirectories() const;
  // Sets the root to 0700 when it is a folder of ours; anything else is left as it is.
  void tightenRoot() const;

  // Why run/ is not fit to hold the agent socket: not a real folder, not ours, or readable by
  // others. Empty when it is a folder of ours with mode 0700. The agent gateway refuses to listen
  // while this says something.
  std::optional<std::string> runDirectoryProblem() const;

  // Creates `folder` (under keys/) and makes keys/ and it 0700. Throws std::filesystem::filesystem_error.
  void ensurePrivateDirectory(const std::filesystem::path& folder) const;
  // keys/AppStoreConnect/, ensured private.
  std::filesystem::path ascKeysDirectory() const;
  // keys/GooglePlay/, ensured private like the other key folders.
  std::filesystem::path ensureGooglePlayKeysDirectory() const;

  bool operator==(const TWPaths&) const = default;

 private:
  std::filesystem::path root_;
};

}  // namespace tw
