#pragma once
#include <sys/types.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw {

// Owns one file descriptor; closes it when released.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// What the runners ask of the spawn layer.
struct ChildSpawnRequest {
  std::vector<std::string> argv;  // argv[0] is the executable's path; never searched on PATH
  std::optional<std::string> cwd;
  // The child's whole environment; none inherits this process's environment.
  std::optional<std::map<std::string, std::string>> environment;
  bool ownProcessGroup = true;  // lead a new process group whose id is the child's pid
  // Lead a new session (and so a new group): no controlling terminal for a prompt to open.
  bool ownSession = false;
  bool stdinPipe = false;       // otherwise standard input is /dev/null
  bool discardOutput = false;   // standard output and error to /dev/null, no pipes
  // Descriptors of this process the child gets as 3, 4, ... in this order (every other descriptor
  // above 2 is closed in the child). The caller keeps and closes its own copies.
  std::vector<int> passedDescriptors{};
  // A program started for the person (an editor, a terminal, the relaunch) stays when the
  // application quits; every other child is ended then (LiveChildren).
  bool outlivesApplication = false;
};

// A started child with the parent's ends of its pipes (all close-on-exec).
struct SpawnedChild {
  pid_t pid = -1;
  UniqueFd stdoutRead;  // not with `discardOutput`
  UniqueFd stderrRead;
  UniqueFd stdinWrite;  // only with `stdinPipe`
};

// A failure before the child ran; `what()` is the user-facing message.
class ChildSpawnError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts a child with posix_spawn. Pipes are made close-on-exec and every descriptor above 2 (and
// above the passed ones) is closed in the child, so a runner's pipe never leaks into a child another thread spawns at the
// same moment. SIGPIPE and SIGXFSZ are reset to their default action and the signal mask is
// cleared. Throws "pipe() failed: <text>" or "could not spawn <argv[0]>: <text>".
SpawnedChild spawnChild(const ChildSpawnRequest& request);

// The exit-code rule shared by the group runners: the exit status, the negated signal number for a
// death by signal; the status word 0x7f00 (nothing collected) gives 127.
int exitCodeFromWaitStatus(int status);

// The status word used when no status could be collected.
inline constexpr int kUncollectedWaitStatus = 0x7f00;

// pidfd helpers: a signal sent through a pidfd can never reach a recycled pid.
int openPidfd(pid_t pid);  // -1 when the kernel refuses
int sendSignalThroughPidfd(int pidfd, int signal);  // 0 or -1 with errno

// The system's text for an error number.
std::string systemErrorText(int error);

}  // namespace tw
