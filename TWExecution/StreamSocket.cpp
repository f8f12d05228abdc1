#include "TWExecution/StreamSocket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "TWExecution/ChildSpawn.hpp"

namespace tw {

namespace {

using Case = StreamSocketError::Case;

std::string describe(Case errorCase, const std::string& text) {
  switch (errorCase) {
    case Case::connectFailed: return "connect failed: " + text;
    case Case::connectionClosed: return "connection closed: " + text;
    case Case::badFraming: return "bad framing: " + text;
    case Case::rejected: return text;
  }
  return text;
}

}  // namespace

StreamSocketError::StreamSocketError(Case errorCase, std::string text)
    : errorCase(errorCase), text(std::move(text)), description_(describe(errorCase, this->text)) {}

StreamSocket::StreamSocket(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

StreamSocket::StreamSocket(std::string unixPath) : unixPath_(std::move(unixPath)) {}

StreamSocket::~StreamSocket() {
  std::lock_guard guard(lock_);
  if (fd_ >= 0) ::close(fd_);
}

void StreamSocket::connect() {
  const bool unixSocket = !unixPath_.empty();
  int fd = ::socket(unixSocket ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw StreamSocketError(Case::connectFailed, systemErrorText(errno));
  {
    std::lock_guard guard(lock_);
    if (cancelled_) {
      ::close(fd);
      throw StreamSocketError(Case::connectionClosed, "cancelled");
    }
    fd_ = fd;
  }
  int rc = 0;
  if (unixSocket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (unixPath_.size() >= sizeof address.sun_path) throw StreamSocketError(Case::connectFailed, "socket path too long");
    std::memcpy(address.sun_path, unixPath_.c_str(), unixPath_.size() + 1);
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    if (::inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1) {
      throw StreamSocketError(Case::connectFailed, "not an IPv4 address: " + host_);
    }
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  if (cancelled_) throw StreamSocketError(Case::connectionClosed, "cancelled");
  if (rc != 0) throw StreamSocketError(Case::connectFailed, systemErrorText(errno));
}

void StreamSocket::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || cancelled_) {
      throw StreamSocketError(Case::connectionClosed, "send: " + (cancelled_ ? std::string("cancelled") : systemErrorText(errno)));
    }
    sent += static_cast<std::size_t>(n);
  }
}

std::string StreamSocket::receiveExactly(std::int64_t count) {
  if (count <= 0) return "";
  std::string buffer(static_cast<std::size_t>(count), '\0');
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    ssize_t n = ::recv(fd_, buffer.data() + filled, buffer.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (cancelled_) throw StreamSocketError(Case::connectionClosed, "cancelled");
    if (n < 0) throw StreamSocketError(Case::connectionClosed, systemErrorText(errno));
    if (n == 0) throw StreamSocketError(Case::connectionClosed, "EOF");
    filled += static_cast<std::size_t>(n);
  }
  return buffer;
}

void StreamSocket::cancel() {
  std::lock_guard guard(lock_);
  cancelled_ = true;
  // Wakes a blocked connect, recv or send; the descriptor itself is closed with the socket.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace tw
