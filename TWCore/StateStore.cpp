#include "TWCore/StateStore.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/TWLog.hpp"

namespace tw::detail {

std::optional<std::string> readStateFile(const std::filesystem::path& url) {
  const int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return bytes;
}

void quarantineStateFile(const std::filesystem::path& url) {
  std::filesystem::path copy = url;
  copy += ".corrupt";
  std::error_code ignored;
  std::filesystem::remove(copy, ignored);
  std::error_code error;
  std::filesystem::copy_file(url, copy, error);
  const auto log = TWLog::logger("state");
  if (!error) {
    log->error("{} is undecodable — resetting to defaults; original preserved as {}", url.filename().string(),
               copy.filename().string());
  } else {
    log->error("{} is undecodable — resetting to defaults (could not preserve a copy: {})", url.filename().string(),
               error.message());
  }
}

void writeStateFile(const std::filesystem::path& url, const JSONValue& tree) {
  AtomicFile::writeData(AtomicFile::encodeJSON(tree), url);
}

void removeStateFile(const std::filesystem::path& url) {
  std::error_code ignored;
  std::filesystem::remove(url, ignored);
}

}  // namespace tw::detail
