#include "TWExecution/BoundedProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

#include "TWExecution/ChildSpawn.hpp"

namespace tw {

namespace {

using Clock = std::chrono::steady_clock;

double uptime() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

constexpr std::size_t kReadChunk = 16384;
constexpr int kReadsPerPass = 16;
constexpr int kWaitMilliseconds = 10;

// Reads what one non-blocking pipe has; false once it reached end of file (or failed).
bool drainAvailable(int fd, std::string& into) {
  char buffer[kReadChunk];
  for (int attempt = 0; attempt < kReadsPerPass; ++attempt) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    if (errno == EINTR) continue;  // counts as one of the attempts
    return false;
  }
  return true;
}

// Polls the open pipes for up to 10 ms. With both pipes closed it waits up to 10 ms for the child
// to become reapable (through its pidfd when there is one), rather than sleeping blindly.
void waitForInput(int outFd, bool outOpen, int errFd, bool errOpen, int exitFd) {
  pollfd fds[2];
  nfds_t count = 0;
  if (outOpen) fds[count++] = {outFd, POLLIN, 0};
  if (errOpen) fds[count++] = {errFd, POLLIN, 0};
  if (count == 0) {
    if (exitFd >= 0) {
      pollfd exit{exitFd, POLLIN, 0};
      ::poll(&exit, 1, kWaitMilliseconds);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMilliseconds));
    }
    return;
  }
  ::poll(fds, count, kWaitMilliseconds);
}

// Blocking reap; the status word, or 0x7f00 when it cannot be collected.
int reapBlocking(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  return r == pid ? status : kUncollectedWaitStatus;
}

bool validBound(double seconds) { return std::isfinite(seconds) && seconds >= 0; }

}  // namespace

BoundedProcess::Result BoundedProcess::run(const std::vector<std::string>& argv,
                                           const std::optional<std::string>& cwd,
                                           const std::map<std::string, std::string>& environment,
                                           double timeout, double terminateGrace, double drainGrace,
                                           std::size_t outputCap, bool ownSession) {
  if (argv.empty() || argv.front().empty() || argv.front().front() != '/') {
    throw SpawnError("subprocess executable must be an absolute path");
  }
  if (!validBound(timeout) || !validBound(terminateGrace) || !validBound(drainGrace)) {
    throw SpawnError("subprocess time bounds must be finite and non-negative");
  }

  ChildSpawnRequest request;
  request.argv = argv;
  request.cwd = cwd;
  request.environment = environment;
  request.ownProcessGroup = true;
  request.ownSession = ownSession;
  SpawnedChild child;
  try {
    child = spawnChild(request);
  } catch (const ChildSpawnError& error) {
    throw SpawnError(error.what());
  }
  const pid_t pid = child.pid;
  // Both read ends belong to `child` and close on every path out of this function.
  const int outFd = child.stdoutRead.get();
  const int errFd = child.stderrRead.get();

  for (int fd : {outFd, errFd}) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
      std::string text = systemErrorText(errno);
      ::killpg(pid, SIGKILL);
      reapBlocking(pid);
      throw SpawnError("could not configure subprocess pipes: " + text);
    }
  }

  // Readable once the child has exited; only waited on while no pipe is open, so a child whose
  // descendants hold the pipes cannot make the loop spin.
  UniqueFd exitFd(openPidfd(pid));

  const double deadline = uptime() + timeout;
  Result result;
  result.processID = pid;
  bool outOpen = true;
  bool errOpen = true;
  int status = 0;
  bool seenTerminated = false;
  bool killed = false;
  double killTime = 0;

  auto readOpenPipes = [&] {
    if (outOpen) outOpen = drainAvailable(outFd, result.stdoutData);
    if (errOpen) errOpen = drainAvailable(errFd, result.stderrData);
    if (outputCap == 0) return;
    if (result.stdoutData.size() > outputCap) {
      result.stdoutData.resize(outputCap);
      result.outputCapped = true;
    }
    if (result.stderrData.size() > outputCap) result.stderrData.erase(0, result.stderrData.size() - outputCap);
  };
  auto killAndReap = [&] {
    ::killpg(pid, SIGKILL);
    status = reapBlocking(pid);
    killTime = uptime();
    killed = true;
  };

  for (;;) {
    readOpenPipes();
    if (result.outputCapped && !killed) {
      killAndReap();
      continue;
    }

    if (!killed && !seenTerminated) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid) {
        seenTerminated = true;
      }
    }

    const double now = uptime();
    if (!outOpen && !errOpen) {
      if (killed) break;
      int reaped = 0;
      pid_t r = ::waitpid(pid, &reaped, WNOHANG);
      if (r == pid) {
        status = reaped;
        break;
      }
      if (r < 0 && errno != EINTR) {
        status = kUncollectedWaitStatus;
        break;
      }
    } else if (killed) {
      if (now - killTime >= drainGrace) break;
      waitForInput(outFd, outOpen, errFd, errOpen, killed ? -1 : exitFd.get());
      continue;
    }

    if (now >= deadline) {
      if (seenTerminated) {
        // The child is gone; only descendants hold the pipes.
        killAndReap();
        result.lingeringDescendants = true;
        continue;
      }
      ::killpg(pid, SIGTERM);
      const double graceEnd = now + terminateGrace;
      while (uptime() < graceEnd) {
        readOpenPipes();
        waitForInput(outFd, outOpen, errFd, errOpen, killed ? -1 : exitFd.get());
      }
      killAndReap();
      result.timedOut = true;
      continue;
    }

    waitForInput(outFd, outOpen, errFd, errOpen, killed ? -1 : exitFd.get());
  }

  result.exitCode = exitCodeFromWaitStatus(status);
  return result;
}

}  // namespace tw
