#include "TWCore/SmallFileReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tw {

namespace {

struct SmallFileDescriptor {
  int fd;
  ~SmallFileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string SmallFileReader::read(const std::filesystem::path& file, std::size_t maxBytes) {
  const SmallFileDescriptor opened{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (opened.fd < 0) throw Error(file.string() + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(opened.fd, &info) != 0) throw Error(file.string() + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw Error(file.string() + ": not a regular file");
  if (static_cast<std::size_t>(info.st_size) > maxBytes) throw Error(file.string() + ": larger than " + std::to_string(maxBytes) + " bytes");
  std::string bytes;
  char buffer[16384];
  while (true) {
    const ssize_t got = ::read(opened.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Error(file.string() + ": " + std::strerror(errno));
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // The file may grow after the size check.
    if (bytes.size() > maxBytes) throw Error(file.string() + ": larger than " + std::to_string(maxBytes) + " bytes");
  }
  return bytes;
}

}  // namespace tw
