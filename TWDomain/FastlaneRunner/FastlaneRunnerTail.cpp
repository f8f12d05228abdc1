// Reading a window of a job's saved log file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "TWCore/Regex.hpp"
#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"

namespace tw {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Up to `count` bytes from `offset`; fewer when the file ends or a read fails.
std::string readAt(int fd, std::int64_t offset, std::int64_t count) {
  std::string data(static_cast<std::size_t>(count), '\0');
  std::size_t filled = 0;
  while (filled < data.size()) {
    const ssize_t got = ::pread(fd, data.data() + filled, data.size() - filled,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(filled)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  data.resize(filled);
  return data;
}

}  // namespace

FastlaneRunner::LogTail FastlaneRunner::tail(const std::string& jobId, std::int64_t from, std::int64_t maxBytes) const {
  return readLogTail(jobsDir_, jobId, from, maxBytes);
}

FastlaneRunner::LogTail FastlaneRunner::readLogTail(const std::filesystem::path& jobsDir, const std::string& jobId,
                                                    std::int64_t from, std::int64_t maxBytes) {
  LogTail tail{jobId, from, from, 0, {}};
  // The id becomes a file name: only a plain one may.
  if (!isSafeJobId(jobId)) return tail;
  const std::filesystem::path file = jobsDir / (jobId + ".log");
  // Non-blocking, so a FIFO put in the log's place cannot hold the open.
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return tail;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return tail;

  tail.size = static_cast<std::int64_t>(status.st_size);
  tail.from = std::clamp<std::int64_t>(from, 0, tail.size);
  const std::int64_t count = std::clamp<std::int64_t>(maxBytes, 0, tail.size - tail.from);
  const std::string bytes = readAt(fd.get(), tail.from, count);
  // The window is what was asked for even when the read came up short: the offsets say where
  // the next read starts, the data what could be read.
  tail.to = tail.from + count;
  tail.data = Regex::repairedUTF8(bytes);
  return tail;
}

}  // namespace tw
