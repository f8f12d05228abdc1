#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tw {

// Tells cheaply whether anything changed in a set of folders since they were watched: one
// non-recursive inotify watch per folder, drained without blocking on each question. Changes that
// happened before the question are always seen (the kernel queues them before the changing call
// returns). When a watch cannot be set (the per-user watch limit among others) the monitor stops
// vouching for the set and `changed` answers true until the next `begin`.
// Not thread-safe: its owner serialises the calls.
class FolderChangeMonitor {
 public:
  // The inotify_add_watch seam: descriptor, path, mask; returns a watch descriptor or -1 with errno.
  using AddWatch = std::function<int(int fd, const std::string& path, std::uint32_t mask)>;

  explicit FolderChangeMonitor(AddWatch addWatch = {});
  ~FolderChangeMonitor();
  FolderChangeMonitor(const FolderChangeMonitor&) = delete;
  FolderChangeMonitor& operator=(const FolderChangeMonitor&) = delete;

  // Drops every watch and every change seen so far; watch the folders again after it.
  void begin();
  // Entries created, removed, renamed, written, or their attributes (times included) changed.
  void watchEntries(const std::string& folder);
  // The same, and also writes to the files in the folder.
  void watchContents(const std::string& folder);
  // Stops vouching for the set until the next `begin` (for changes no watch can see).
  void distrust() { trusted_ = false; }

  // True when anything was reported since `begin`, or the set cannot be vouched for.
  bool changed();
  // False once a watch failed for a reason other than a missing folder.
  bool trusted() const { return trusted_; }
  // True once the per-user watch limit was hit (ENOSPC) in any watch set of this monitor.
  bool hitWatchLimit() const { return hitWatchLimit_; }

  static AddWatch systemAddWatch();

 private:
  void add(const std::string& folder, std::uint32_t mask);

  AddWatch addWatch_;
  int fd_ = -1;
  bool trusted_ = false;
  bool dirty_ = true;
  bool hitWatchLimit_ = false;
};

}  // namespace tw
