#include "agent-protocol/SocketRefusal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

namespace {

constexpr off_t kMaxRecordBytes = 64 * 1024;

std::optional<std::string> readOwnRegularFile(const std::filesystem::path& path) {
  // Non-blocking, so a FIFO planted there cannot hang the helper.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_size <= kMaxRecordBytes) {
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
      ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    bytes = std::move(text);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::filesystem::path SocketRefusal::file(const std::filesystem::path& dataRoot) {
  return dataRoot / "state" / "agent-socket-refusal.json";
}

void SocketRefusal::write(const std::filesystem::path& dataRoot) const {
  JSONValue record = JSONValue::object({{"socket", JSONValue(socketPath)},
                                        {"reason", JSONValue(reason)},
                                        {"pid", JSONValue(static_cast<long long>(pid))}});
  AtomicFile::writeString(AtomicFile::encodeJSON(record), file(dataRoot), 0600);
}

std::optional<SocketRefusal> SocketRefusal::read(const std::filesystem::path& dataRoot) {
  auto bytes = readOwnRegularFile(file(dataRoot));
  if (!bytes) return std::nullopt;
  try {
    JSONValue record = JSONValue::parse(*bytes);
    const JSONValue* socket = record["socket"];
    const JSONValue* reason = record["reason"];
    const JSONValue* pid = record["pid"];
    if (!socket || !reason || !pid || !socket->stringValue() || !reason->stringValue() || !pid->intValue()) {
      return std::nullopt;
    }
    if (*pid->intValue() <= 0 || *pid->intValue() > 0x7fffffff) return std::nullopt;
    return SocketRefusal{*socket->stringValue(), *reason->stringValue(), static_cast<pid_t>(*pid->intValue())};
  } catch (...) {
    return std::nullopt;
  }
}

void SocketRefusal::clear(const std::filesystem::path& dataRoot) noexcept {
  (void)::unlink(file(dataRoot).c_str());
}

}  // namespace tw
