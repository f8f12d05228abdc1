#include "TWExecution/GroupKill.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace tw {

namespace {

void writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

// Tracing never affects the answer: every error is ignored.
void trace(const std::string& message) {
  const char* path = std::getenv("TW_GROUPKILL_TRACE_FILE");
  if (!path || !*path) return;
  std::string line = "[GroupKill pid " + std::to_string(::getpid()) + "] " + message + "\n";
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  writeAll(fd, line);
  ::close(fd);
}

std::string_view fileIdentifier(const char* file) {
  std::string_view path(file);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

GroupKill::Target GroupKill::target(std::int32_t pid, const char* callerFile, int callerLine) {
  if (pid <= 1) return Target::gone();
  pid_t group = ::getpgid(pid);
  if (group < 0) return Target::gone();
  pid_t own = ::getpgrp();
  if (group == pid && pid != own) return Target::group(group);
  trace("REFUSED non-leader/own group kill: pid=" + std::to_string(pid) + " pgid=" + std::to_string(group) +
        " ownPgid=" + std::to_string(own) + " at " + std::string(fileIdentifier(callerFile)) + ":" +
        std::to_string(callerLine));
  return Target::gone();
}

}  // namespace tw
