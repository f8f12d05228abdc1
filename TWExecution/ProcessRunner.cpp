#include "TWExecution/ProcessRunner.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>

#include "TWExecution/ChildSpawn.hpp"
#include "TWExecution/ChildWatch.hpp"
#include "TWExecution/GraceSleep.hpp"
#include "TWExecution/ProcessExitBox.hpp"
#include "TWExecution/TerminateChain.hpp"

namespace tw {

namespace {

// The platform's termination status: the exit status, or the positive signal number.
std::int32_t terminationStatus(int status) {
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Serialises writes to the child's standard input; the pipe closes with the last holder.
class StdinBox {
 public:
  explicit StdinBox(UniqueFd fd) : fd_(std::move(fd)) {}

  void write(std::string_view text) {
    std::lock_guard lock(mutex_);
    // A child that closed its input must not kill us with SIGPIPE: block it on this thread for the
    // write and take back a SIGPIPE the write raised.
    sigset_t pipeOnly, previous;
    ::sigemptyset(&pipeOnly);
    ::sigaddset(&pipeOnly, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    sigset_t pending;
    ::sigpending(&pending);
    const bool wasPending = ::sigismember(&pending, SIGPIPE) == 1;

    bool broken = false;
    std::size_t written = 0;
    while (written < text.size()) {
      ssize_t n = ::write(fd_.get(), text.data() + written, text.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      broken = n < 0 && errno == EPIPE;
      break;  // write errors are ignored
    }
    if (broken && !wasPending) {
      timespec zero{0, 0};
      while (::sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

 private:
  std::mutex mutex_;
  UniqueFd fd_;
};

}  // namespace

std::int32_t ProcessRunner::Handle::exitCode() const { return exitBox->value(); }

std::optional<std::int32_t> ProcessRunner::Handle::currentExitCode() const { return exitBox->current(); }

void ProcessRunner::Handle::terminate() const {
  TerminateChain chain;
  chain.hasExited = [box = exitBox] { return box->current().has_value(); };
  chain.signal = [pid = pid, fd = pidfd](int sig) {
    // Through the pidfd the signal can never reach a process that reused the pid.
    if (fd && fd->valid()) sendSignalThroughPidfd(fd->get(), sig);
    else ::kill(pid, sig);
  };
  chain.tick = [] { GraceSleep::sleep(terminateTickMilliseconds); };
  chain.graceTicks = terminateGraceTicks;
  chain.run();
}

ProcessRunner::Handle ProcessRunner::start(const std::string& executable, const std::vector<std::string>& arguments,
                                           const std::optional<std::string>& cwd,
                                           const std::optional<std::map<std::string, std::string>>& environment,
                                           bool redact, bool stdinPipe) {
  ChildSpawnRequest request;
  request.argv.reserve(arguments.size() + 1);
  request.argv.push_back(executable);
  request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
  request.cwd = cwd;
  request.environment = environment;
  request.ownProcessGroup = false;  // stays in the application's group
  request.stdinPipe = stdinPipe;
  if (executable.empty()) throw LaunchError("no executable given to start");
  SpawnedChild child;
  try {
    child = spawnChild(request);
  } catch (const ChildSpawnError& error) {
    throw LaunchError(error.what());
  }

  Handle handle;
  handle.pid = child.pid;
  handle.lines = LineChannel::make();
  handle.exitBox = std::make_shared<ProcessExitBox>();
  handle.pidfd = std::make_shared<UniqueFd>(openPidfd(child.pid));
  ChildWatch::start(child.pid, std::move(child.stdoutRead), std::move(child.stderrRead), handle.pidfd, redact,
                    handle.lines,
                    [box = handle.exitBox](int status) { box->complete(terminationStatus(status)); });
  if (stdinPipe) {
    auto box = std::make_shared<StdinBox>(std::move(child.stdinWrite));
    handle.writeStdin = [box](std::string_view text) { box->write(text); };
  }
  return handle;
}

}  // namespace tw

