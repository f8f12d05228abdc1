#include "Tidewell/Container/ConfigFileWatch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace tw {

std::unique_ptr<ConfigFileWatch> ConfigFileWatch::open(const std::filesystem::path& folder, Handler handler) {
  int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return nullptr;
  const std::uint32_t mask = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (::inotify_add_watch(fd, folder.c_str(), mask) < 0) {
    ::close(fd);
    return nullptr;
  }
  int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop < 0) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<ConfigFileWatch> watch(new ConfigFileWatch(fd, stop, std::move(handler)));
  watch->thread_ = std::thread([raw = watch.get()] { raw->run(); });
  return watch;
}

ConfigFileWatch::ConfigFileWatch(int inotifyFd, int stopFd, Handler handler)
    : inotifyFd_(inotifyFd), stopFd_(stopFd), handler_(std::move(handler)) {}

ConfigFileWatch::~ConfigFileWatch() {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(stopFd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  ::close(inotifyFd_);
  ::close(stopFd_);
}

void ConfigFileWatch::run() {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
    if (n <= 0) continue;
    for (char* p = buffer; p < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      std::string name = event->len > 0 ? std::string(event->name) : std::string();
      p += sizeof(inotify_event) + event->len;
      handler_(name);
    }
  }
}

}  // namespace tw
