// A listening socket for watcher and client tests: each accepted connection gets the next script,
// which reads what it wants and writes its answer; the connection is closed when the script returns.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tw::testsupport {

class ScriptedSocketServer {
 public:
  using Script = std::function<void(int fd)>;

  // Takes over `listener`, already bound and listening.
  ScriptedSocketServer(int listener, std::vector<Script> scripts) : listener_(listener), scripts_(std::move(scripts)) {
    thread_ = std::thread([this] {
      for (auto& script : scripts_) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        script(fd);
        ::close(fd);
      }
    });
  }
  ~ScriptedSocketServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  ScriptedSocketServer(const ScriptedSocketServer&) = delete;
  ScriptedSocketServer& operator=(const ScriptedSocketServer&) = delete;

  // A listener on 127.0.0.1 at a port the system picks; boundPort() tells which.
  static int loopbackListener() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 4);
    return listener;
  }

  std::uint16_t boundPort() const {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
  }

  // A listener on a Unix-domain socket at `path`.
  static int unixListener(const std::string& path) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 4);
    return listener;
  }

  // Up to `count` bytes; fewer when the peer closes first.
  static std::string readBytes(int fd, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
      ssize_t n = ::recv(fd, bytes.data() + got, count - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }
  static void write(int fd, const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

 private:
  int listener_ = -1;
  std::vector<Script> scripts_;
  std::thread thread_;
};

}  // namespace tw::testsupport
