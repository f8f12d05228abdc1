#include "TWExecution/ChildSpawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "TWExecution/LiveChildren.hpp"

extern char** environ;

namespace tw {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string systemErrorText(int error) {
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not live in `buffer`.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text ? std::string(text) : std::string("error ") + std::to_string(error);
}

namespace {

// A pipe end below 3 would be overwritten by the child's standard descriptors; move it up.
int liftAboveStandard(int fd) {
  if (fd > 2) return fd;
  int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return lifted;
}

// One close-on-exec pipe; false with errno set on failure.
bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  int r = liftAboveStandard(fds[0]);
  if (r < 0) {
    int saved = errno;
    ::close(fds[1]);
    errno = saved;
    return false;
  }
  int w = liftAboveStandard(fds[1]);
  if (w < 0) {
    int saved = errno;
    ::close(r);
    errno = saved;
    return false;
  }
  readEnd.reset(r);
  writeEnd.reset(w);
  return true;
}

[[noreturn]] void throwPipeFailure(int error) {
  throw ChildSpawnError("pipe() failed: " + systemErrorText(error));
}

// NUL-terminated copies of a list of texts, freed with the object.
class CStringVector {
 public:
  explicit CStringVector(std::vector<std::string> texts) : storage_(std::move(texts)) {
    pointers_.reserve(storage_.size() + 1);
    for (auto& text : storage_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }
  char* const* data() { return pointers_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

struct FileActions {
  posix_spawn_file_actions_t value;
  FileActions() { ::posix_spawn_file_actions_init(&value); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&value); }
};

struct SpawnAttributes {
  posix_spawnattr_t value;
  SpawnAttributes() { ::posix_spawnattr_init(&value); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&value); }
};

}  // namespace

SpawnedChild spawnChild(const ChildSpawnRequest& request) {
  if (request.argv.empty()) throw ChildSpawnError("subprocess executable must be an absolute path");

  UniqueFd outRead, outWrite, errRead, errWrite, inRead, inWrite;
  if (!request.discardOutput) {
    if (!makePipe(outRead, outWrite)) throwPipeFailure(errno);
    if (!makePipe(errRead, errWrite)) throwPipeFailure(errno);  // the first pipe closes with its owners
  }
  if (request.stdinPipe && !makePipe(inRead, inWrite)) throwPipeFailure(errno);
  // Copies above every target, so that placing one passed descriptor never overwrites another.
  const int firstClosed = 3 + static_cast<int>(request.passedDescriptors.size());
  std::vector<UniqueFd> passed;
  for (const int fd : request.passedDescriptors) {
    passed.emplace_back(::fcntl(fd, F_DUPFD_CLOEXEC, firstClosed));
    if (!passed.back().valid()) throw ChildSpawnError("could not pass a descriptor: " + systemErrorText(errno));
  }

  FileActions actions;
  int rc = 0;
  if (request.discardOutput) {
    rc = ::posix_spawn_file_actions_addopen(&actions.value, 1, "/dev/null", O_WRONLY, 0);
    if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions.value, 1, 2);
  } else {
    rc = ::posix_spawn_file_actions_adddup2(&actions.value, outWrite.get(), 1);
    if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions.value, errWrite.get(), 2);
  }
  if (rc == 0) {
    rc = request.stdinPipe
             ? ::posix_spawn_file_actions_adddup2(&actions.value, inRead.get(), 0)
             : ::posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0);
  }
  for (std::size_t i = 0; rc == 0 && i < passed.size(); ++i)
    rc = ::posix_spawn_file_actions_adddup2(&actions.value, passed[i].get(), 3 + static_cast<int>(i));
  if (rc == 0 && request.cwd) rc = ::posix_spawn_file_actions_addchdir_np(&actions.value, request.cwd->c_str());
  // Every other descriptor above the standard ones is closed, whatever its close-on-exec flag.
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(&actions.value, firstClosed);

  SpawnAttributes attributes;
  if (rc == 0) {
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::sigaddset(&defaults, SIGXFSZ);
    sigset_t emptyMask;
    ::sigemptyset(&emptyMask);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // A session leader cannot change its group, and setsid already made it one.
    const bool setGroup = request.ownProcessGroup && !request.ownSession;
    if (request.ownSession) flags |= POSIX_SPAWN_SETSID;
    if (setGroup) flags |= POSIX_SPAWN_SETPGROUP;
    rc = ::posix_spawnattr_setsigdefault(&attributes.value, &defaults);
    if (rc == 0) rc = ::posix_spawnattr_setsigmask(&attributes.value, &emptyMask);
    if (rc == 0 && setGroup) rc = ::posix_spawnattr_setpgroup(&attributes.value, 0);
    if (rc == 0) rc = ::posix_spawnattr_setflags(&attributes.value, flags);
  }

  CStringVector argv(request.argv);
  std::unique_ptr<CStringVector> envp;
  if (request.environment) {
    std::vector<std::string> entries;
    entries.reserve(request.environment->size());
    for (const auto& [key, value] : *request.environment) entries.push_back(key + "=" + value);
    envp = std::make_unique<CStringVector>(std::move(entries));
  }

  pid_t pid = -1;
  if (rc == 0) {
    rc = ::posix_spawn(&pid, request.argv.front().c_str(), &actions.value, &attributes.value, argv.data(),
                       envp ? envp->data() : environ);
  }
  // The child holds its own copies now.
  outWrite.reset();
  errWrite.reset();
  inRead.reset();
  passed.clear();
  if (rc != 0) {
    throw ChildSpawnError("could not spawn " + request.argv.front() + ": " + systemErrorText(rc));
  }

  if (!request.outlivesApplication) {
    const bool leadsGroup = request.ownProcessGroup || request.ownSession;
    LiveChildren::shared().record(pid, leadsGroup ? LiveChildren::Reach::group : LiveChildren::Reach::pidOnly);
  }

  SpawnedChild child;
  child.pid = pid;
  child.stdoutRead = std::move(outRead);
  child.stderrRead = std::move(errRead);
  child.stdinWrite = std::move(inWrite);
  return child;
}

int exitCodeFromWaitStatus(int status) {
  if ((status & 0x7f) != 0) return -(status & 0x7f);
  return (status >> 8) & 0xff;
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);  // the kernel makes it close-on-exec
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

int sendSignalThroughPidfd(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
  (void)pidfd;
  (void)signal;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace tw
