#include "agent-protocol/SocketPath.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "TWCore/AgentEnvironment.hpp"
#include "TWCore/TWPaths.hpp"

namespace tw {

const std::string& SocketPath::environmentKey() {
  static const std::string key(AgentEnvironment::socket);
  return key;
}

SocketPath::PathError::PathError(Kind kind, std::size_t bytes) : kind_(kind), bytes_(bytes) {
  if (kind == Kind::tooLong) {
    message_ = "socket path is " + std::to_string(bytes) + " bytes; unix sockets allow " + std::to_string(maxBytes) +
               "." + " Set " + environmentKey() + " or `agent.socketPath` to a shorter path.";
  } else {
    message_ = "socket path must be absolute";
  }
}

SocketPath::PathError SocketPath::PathError::tooLong(std::size_t bytes) { return PathError(Kind::tooLong, bytes); }
SocketPath::PathError SocketPath::PathError::notAbsolute() { return PathError(Kind::notAbsolute, 0); }

std::string SocketPath::validate(const std::string& path) {
  if (path.empty() || path.front() != '/') throw PathError::notAbsolute();
  if (path.size() > maxBytes) throw PathError::tooLong(path.size());
  return path;
}

std::string SocketPath::defaultPath(const std::map<std::string, std::string>& environment,
                                    const std::filesystem::path& root) {
  auto found = environment.find(environmentKey());
  if (found != environment.end() && !found->second.empty()) return found->second;
  return TWPaths(root).agentSocket().string();
}

std::optional<std::string> SocketPath::trustProblem(const std::string& path, bool* exists) {
  struct stat info {};
  if (exists) *exists = true;
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      if (exists) *exists = false;
      return "no socket at " + path;
    }
    return "cannot inspect " + path + ": " + std::strerror(errno);
  }
  if (S_ISLNK(info.st_mode)) return path + " is a symbolic link, not the application's socket";
  if (!S_ISSOCK(info.st_mode)) return path + " is not a socket";
  if (info.st_uid != ::geteuid()) {
    return path + " belongs to uid " + std::to_string(info.st_uid) + ", not to uid " + std::to_string(::geteuid());
  }
  return std::nullopt;
}

}  // namespace tw
