#include "TWCore/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWError.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string systemText(int error) { return std::strerror(error); }

[[noreturn]] void throwSystem(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

std::string AtomicFile::temporaryName() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_upper(id, text);
  return std::string(".tmp_") + text;
}

void AtomicFile::writeData(std::string_view bytes, const fs::path& target, std::optional<mode_t> mode) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  fs::create_directories(folder);

  const fs::path temporary = folder / temporaryName();

  // A given mode, else the replaced file's permission bits (read through a link), else the
  // default 0666 less the umask with no explicit change.
  mode_t createMode = 0666;
  std::optional<mode_t> explicitMode = mode;
  if (explicitMode) {
    createMode = *explicitMode & 07777;
  } else if (struct stat st; ::stat(target.c_str(), &st) == 0) {
    explicitMode = st.st_mode & 07777;
    createMode = *explicitMode;
  }

  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
  if (fd < 0) {
    int error = errno;
    throw TWError::ioFailed(TW_L("create failed: ", "File write error; the system's reason follows") +
                            systemText(error));
  }

  auto abandon = [&](bool closeFirst) {
    if (closeFirst) ::close(fd);
    ::unlink(temporary.c_str());
  };

  if (explicitMode && ::fchmod(fd, *explicitMode & 07777) != 0) {
    int error = errno;
    abandon(true);
    throw TWError::ioFailed(TW_L("chmod failed: ", "File write error; the system's reason follows") +
                            systemText(error));
  }

  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      abandon(true);
      throwSystem(error, "write " + target.string());
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }

  if (::fsync(fd) != 0) {
    int error = errno;
    abandon(true);
    throwSystem(error, "fsync " + target.string());
  }

  // The descriptor is gone after close() whatever it returns, so no second close.
  if (::close(fd) != 0) {
    int error = errno;
    abandon(false);
    throwSystem(error, "close " + target.string());
  }

  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    throw TWError::ioFailed(TW_L("rename failed: ", "File write error; the system's reason follows") +
                            systemText(error));
  }

  // Makes the rename itself durable; the write has succeeded either way.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    (void)::fsync(dirFd);
    ::close(dirFd);
  }
}

void AtomicFile::write(std::string_view bytes, const fs::path& target, std::optional<mode_t> mode) {
  writeData(bytes, target, mode);
}

void AtomicFile::writeString(std::string_view text, const fs::path& target, std::optional<mode_t> mode) {
  writeData(text, target, mode);
}

std::string AtomicFile::encodeJSON(const JSONValue& value) { return value.encoded(true); }

}  // namespace tw
