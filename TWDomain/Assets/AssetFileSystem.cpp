#include "TWDomain/Assets/AssetFileSystem.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "TWCore/Localization.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"

namespace tw::assetfs {

namespace fs = std::filesystem;

std::string readRegularFileOrThrow(const fs::path& file, std::int64_t maxBytes) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), file.string());
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw std::system_error(errno, std::generic_category(), file.string());
  if (!S_ISREG(info.st_mode)) throw std::system_error(EINVAL, std::generic_category(), file.string() + " is not a regular file");
  if (info.st_size > maxBytes) throw std::system_error(EFBIG, std::generic_category(), file.string());
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::system_error(errno, std::generic_category(), file.string());
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

std::optional<std::string> readRegularFile(const fs::path& file, std::int64_t maxBytes) {
  try {
    return readRegularFileOrThrow(file, maxBytes);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

void moveWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    throw fs::filesystem_error("rename", from, to, std::error_code(errno, std::generic_category()));
}

bool tryMoveWithoutReplacing(const fs::path& from, const fs::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool entryExists(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

fs::path contained(const fs::path& root, const fs::path& candidate) {
  try {
    return PathContainment::resolve(root, candidate, "asset path");
  } catch (const std::exception&) {
    throw AssetError::badRequest(TW_L("path escapes allowed root", "Asset error"));
  }
}

}  // namespace tw::assetfs
