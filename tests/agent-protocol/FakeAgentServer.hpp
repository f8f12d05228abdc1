#pragma once
// A small NDJSON server on a Unix socket in a fresh folder under /tmp, standing in for the
// application's agent gateway in tests.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "agent-protocol/NDJSONFramer.hpp"

namespace tw::testing {

class FakeAgentServer {
 public:
  // The bytes to write back for one received frame; empty writes nothing; none closes the
  // connection.
  using Handler = std::function<std::optional<std::string>(const std::string& frame)>;

  explicit FakeAgentServer(Handler handler, std::string folder = {}) : handler_(std::move(handler)) {
    if (folder.empty()) {
      char pattern[] = "/tmp/twfake.XXXXXX";
      if (::mkdtemp(pattern) == nullptr) std::abort();
      folder_ = pattern;
      ownsFolder_ = true;
    } else {
      folder_ = folder;
    }
    path_ = folder_ + "/s";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 16) != 0) {
      std::abort();
    }
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) std::abort();
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~FakeAgentServer() {
    stopping_ = true;
    char byte = 1;
    [[maybe_unused]] auto ignored = ::write(stopPipe_[1], &byte, 1);
    acceptor_.join();
    for (auto& worker : workers_) worker.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    if (ownsFolder_) std::filesystem::remove_all(folder_);
  }

  const std::string& path() const { return path_; }
  const std::string& folder() const { return folder_; }

  std::vector<std::string> frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  int connections() const { return connections_; }

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd entries[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(entries, 2, -1) <= 0) continue;
      if (entries[1].revents) break;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    NDJSONFramer framer;
    char buffer[65536];
    bool open = true;
    while (open && !stopping_) {
      pollfd entries[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(entries, 2, -1) <= 0) continue;
      if (entries[1].revents) break;
      ssize_t count = ::recv(fd, buffer, sizeof(buffer), 0);
      if (count <= 0) break;
      std::vector<std::string> received;
      try {
        received = framer.push(std::string_view(buffer, static_cast<std::size_t>(count)));
      } catch (...) {
        break;
      }
      for (const auto& frame : received) {
        {
          std::lock_guard lock(mutex_);
          frames_.push_back(frame);
        }
        auto reply = handler_(frame);
        if (!reply) {
          open = false;
          break;
        }
        // A "\x01" in the reply splits it into separate writes.
        std::size_t start = 0;
        while (start <= reply->size()) {
          std::size_t end = reply->find('\x01', start);
          if (end == std::string::npos) end = reply->size();
          std::string_view rest(reply->data() + start, end - start);
          while (!rest.empty()) {
            ssize_t written = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (written <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(written));
          }
          if (end < reply->size()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
          start = end + 1;
        }
      }
    }
    ::close(fd);
  }

  Handler handler_;
  std::string folder_;
  std::string path_;
  bool ownsFolder_ = false;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  mutable std::mutex mutex_;
  std::vector<std::string> frames_;
};

}  // namespace tw::testing
