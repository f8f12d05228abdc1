#include "agent-protocol/AgentConnection.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "agent-protocol/SocketPath.hpp"

namespace tw {

AgentConnection AgentConnection::connect(const std::string& path) {
  using Kind = ConnectError::Kind;
  if (path.size() > SocketPath::maxBytes || path.find('\0') != std::string::npos) {
    throw ConnectError(Kind::failed, "socket path does not fit a socket address: " + path);
  }
  bool exists = true;
  if (auto problem = SocketPath::trustProblem(path, &exists)) {
    throw ConnectError(exists ? Kind::untrusted : Kind::missing, *problem);
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw ConnectError(Kind::failed, std::string("cannot open a socket: ") + std::strerror(errno));
  AgentConnection connection(fd);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  int result = 0;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    int error = errno;
    if (error == ENOENT) throw ConnectError(Kind::missing, "no socket at " + path);
    if (error == ECONNREFUSED) throw ConnectError(Kind::refused, "nothing is listening on " + path);
    throw ConnectError(Kind::failed, "cannot connect to " + path + ": " + std::strerror(error));
  }
  ucred peer{};
  socklen_t length = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof(peer)) {
    throw ConnectError(Kind::untrusted, "cannot read the credentials of the process behind " + path);
  }
  if (peer.uid != ::geteuid()) {
    throw ConnectError(Kind::untrusted, "the process behind " + path + " runs as uid " + std::to_string(peer.uid) +
                                            ", not as uid " + std::to_string(::geteuid()));
  }
  return connection;
}

AgentConnection::AgentConnection(AgentConnection&& other) noexcept
    : fd_(other.fd_), framer_(std::move(other.framer_)), pending_(std::move(other.pending_)), ended_(other.ended_) {
  other.fd_ = -1;
}

AgentConnection& AgentConnection::operator=(AgentConnection&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    framer_ = std::move(other.framer_);
    pending_ = std::move(other.pending_);
    ended_ = other.ended_;
    other.fd_ = -1;
  }
  return *this;
}

AgentConnection::~AgentConnection() { close(); }

void AgentConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool AgentConnection::sendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

AgentConnection::ReadResult AgentConnection::readFrame(std::optional<Clock::time_point> deadline) {
  char buffer[65536];
  while (pending_.empty()) {
    if (ended_) return {ReadStatus::closed, {}};
    int wait = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return {ReadStatus::timeout, {}};
      wait = static_cast<int>(std::min<long long>(left, INT_MAX));
    }
    pollfd entry{fd_, POLLIN, 0};
    int ready = ::poll(&entry, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return {ReadStatus::failed, {}};
    }
    if (ready == 0) continue;  // the deadline check above decides
    ssize_t count = ::recv(fd_, buffer, sizeof(buffer), 0);
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return {ReadStatus::failed, {}};
    }
    if (count == 0) {
      ended_ = true;
      continue;
    }
    try {
      for (auto& frame : framer_.push(std::string_view(buffer, static_cast<std::size_t>(count)))) {
        pending_.push_back(std::move(frame));
      }
    } catch (const NDJSONFramer::FrameError&) {
      return {ReadStatus::failed, {}};
    }
  }
  ReadResult result{ReadStatus::frame, std::move(pending_.front())};
  pending_.pop_front();
  return result;
}

void AgentConnection::shutdownWrite() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

}  // namespace tw
