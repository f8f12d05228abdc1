#include "TWExecution/FolderChangeMonitor.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace tw {

namespace {

// A folder's modification time set on its own (utimensat without the access time) is reported
// as IN_MODIFY of the folder, not IN_ATTRIB; so is a write to a file in it.
constexpr std::uint32_t kEntryMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY |
                                     IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kContentMask = kEntryMask | IN_CLOSE_WRITE;

}  // namespace

FolderChangeMonitor::AddWatch FolderChangeMonitor::systemAddWatch() {
  return [](int fd, const std::string& path, std::uint32_t mask) { return ::inotify_add_watch(fd, path.c_str(), mask); };
}

FolderChangeMonitor::FolderChangeMonitor(AddWatch addWatch)
    : addWatch_(addWatch ? std::move(addWatch) : systemAddWatch()) {}

FolderChangeMonitor::~FolderChangeMonitor() {
  if (fd_ >= 0) ::close(fd_);
}

void FolderChangeMonitor::begin() {
  // A fresh instance is the cheapest way to drop every watch and every queued event at once.
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  trusted_ = fd_ >= 0;
  dirty_ = false;
}

void FolderChangeMonitor::watchEntries(const std::string& folder) { add(folder, kEntryMask); }

void FolderChangeMonitor::watchContents(const std::string& folder) { add(folder, kContentMask); }

void FolderChangeMonitor::add(const std::string& folder, std::uint32_t mask) {
  if (!trusted_) return;
  if (addWatch_(fd_, folder, mask) >= 0) return;
  const int error = errno;
  // A folder that is not there is no change to miss; its parent's watch sees it appear.
  if (error == ENOENT || error == ENOTDIR) return;
  if (error == ENOSPC) hitWatchLimit_ = true;
  trusted_ = false;
}

bool FolderChangeMonitor::changed() {
  if (!trusted_ || dirty_) return true;
  // One read tells; the queue is dropped with the instance at the next `begin`.
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  do {
    n = ::read(fd_, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n > 0) dirty_ = true;  // any event at all, an overflow included
  return dirty_;
}

}  // namespace tw
