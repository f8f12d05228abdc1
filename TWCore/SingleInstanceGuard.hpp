#pragma once
#include <filesystem>
#include <optional>

namespace tw {

// Only one instance may own the data root. The lock file ("tw.lock") holds the owner's process
// id and is made by hard-linking a fully written temporary file, so it is either absent or whole.
// A recorded id counts as a holder only while it names a running instance of this application.
struct SingleInstanceGuard {
  std::filesystem::path lockFile;

  // Returns once `pid` holds the lock. Throws TWError::alreadyRunning(holder), TWError::ioFailed,
  // or std::filesystem::filesystem_error when the lock's folder cannot be created.
  void acquire(int pid) const;
  // The process id recorded in the lock file: a positive 32-bit decimal, spaces and line
  // breaks around it allowed.
  std::optional<int> readHolderPID() const;
  // Deletes the lock file only when it records exactly `pid`. Never throws.
  void removeLock(int pid) const noexcept;
  void release(int pid) const noexcept { removeLock(pid); }

  // Whether `pid` is a running instance of this application: alive, not a zombie, and running an
  // executable of the same name as ours. After a reboot or a crash the id may belong to any other
  // program. A process we may not inspect (another user's) counts as an instance.
  static bool isRunningInstance(int pid);
};

}  // namespace tw
