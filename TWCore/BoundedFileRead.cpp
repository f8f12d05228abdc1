#include "TWCore/BoundedFileRead.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tw {

namespace {

struct ClosingDescriptor {
  int fd;
  ~ClosingDescriptor() { ::close(fd); }
};

}  // namespace

std::string BoundedFileRead::read(const std::filesystem::path& path, std::size_t maxBytes, bool followLinks) {
  // Non-blocking open so a FIFO cannot hang the caller before the regular-file check.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
  const int raw = ::open(path.c_str(), flags);
  if (raw < 0) {
    const int error = errno;
    if (error == ELOOP) throw Failure(false, "a symbolic link");
    throw Failure(error == ENOENT, std::strerror(error));
  }
  const ClosingDescriptor file{raw};
  struct stat info {};
  if (::fstat(raw, &info) != 0) throw Failure(false, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw Failure(false, "not a regular file");
  const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
  if (static_cast<std::size_t>(info.st_size) > maxBytes) throw Failure(false, tooLarge);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(raw, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Failure(false, std::strerror(errno));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > maxBytes) throw Failure(false, tooLarge);
  }
  return bytes;
}

}  // namespace tw
