#include "TWExecution/ChildWatch.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "TWExecution/LineAccumulator.hpp"
#include "TWExecution/StreamCompletion.hpp"

namespace tw {

namespace {

constexpr std::size_t kPipeReadChunk = 65536;

int reapNow(pid_t pid, bool block) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid) return status;
  if (r == 0) return -1;  // not yet
  return kUncollectedWaitStatus;
}

struct Detach {
  std::atomic<bool> requested{false};
  UniqueFd wake;
};

}  // namespace

void ChildWatch::start(pid_t pid, UniqueFd stdoutRead, UniqueFd stderrRead, std::shared_ptr<UniqueFd> pidfd,
                       bool redact, std::shared_ptr<ProcessRunner::LineChannel> lines,
                       std::function<void(int status)> onExit) {
  auto detach = std::make_shared<Detach>();
  detach->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));

  auto completion = StreamCompletion::make(
      2,
      [detach] {
        detach->requested = true;
        if (detach->wake.valid()) {
          std::uint64_t one = 1;
          [[maybe_unused]] ssize_t ignored = ::write(detach->wake.get(), &one, sizeof one);
        }
      },
      [lines] { lines->close(); });
  auto emit = [lines](const ProcessRunner::Line& line) { lines->send(line); };
  auto outLines = std::make_shared<LineAccumulator>(JobEvent::Stream::stdOut, redact, emit);
  auto errLines = std::make_shared<LineAccumulator>(JobEvent::Stream::stdErr, redact, emit);
  completion->addFlushHook([outLines] { outLines->flush(); });
  completion->addFlushHook([errLines] { errLines->flush(); });

  auto finishExit = [completion, onExit](int status) {
    onExit(status);
    completion->armDrainDeadline();
  };

  const bool pollExit = pidfd && pidfd->valid();
  if (!pollExit) {
    // Without a pidfd a thread of its own blocks in the wait.
    std::thread([pid, finishExit] { finishExit(reapNow(pid, true)); }).detach();
  }

  std::thread([pid, out = std::move(stdoutRead), err = std::move(stderrRead), pidfd, pollExit, detach, completion,
               outLines, errLines, finishExit]() mutable {
    ::pthread_setname_np(::pthread_self(), "tw-child-watch");
    bool exited = !pollExit;
    std::string buffer(kPipeReadChunk, '\0');

    auto readPipe = [&](UniqueFd& fd, LineAccumulator& lineAccumulator) {
      ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
      if (n > 0) {
        lineAccumulator.append(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        return;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
      fd.reset();
      lineAccumulator.flush();
      completion->readerFinished();
    };

    for (;;) {
      if (detach->requested) {
        out.reset();
        err.reset();
      }
      if (!out.valid() && !err.valid() && exited) break;

      pollfd fds[4];
      nfds_t count = 0;
      int outIndex = -1, errIndex = -1, exitIndex = -1, wakeIndex = -1;
      if (out.valid()) { outIndex = static_cast<int>(count); fds[count++] = {out.get(), POLLIN, 0}; }
      if (err.valid()) { errIndex = static_cast<int>(count); fds[count++] = {err.get(), POLLIN, 0}; }
      if (!exited) { exitIndex = static_cast<int>(count); fds[count++] = {pidfd->get(), POLLIN, 0}; }
      if (detach->wake.valid() && (out.valid() || err.valid())) {
        wakeIndex = static_cast<int>(count);
        fds[count++] = {detach->wake.get(), POLLIN, 0};
      }
      int ready = ::poll(fds, count, detach->wake.valid() ? -1 : 100);
      if (ready < 0) {
        if (errno == EINTR) continue;
        // Cannot happen with valid descriptors; still reap, and the drain deadline ends the stream.
        if (!exited) finishExit(reapNow(pid, true));
        break;
      }
      auto fired = [&](int index) { return index >= 0 && (fds[index].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)); };
      if (fired(outIndex)) readPipe(out, *outLines);
      if (fired(errIndex)) readPipe(err, *errLines);
      if (fired(exitIndex)) {
        int status = reapNow(pid, false);
        if (status != -1) {
          exited = true;
          finishExit(status);
        }
      }
      if (fired(wakeIndex)) detach->requested = true;
    }
  }).detach();
}

}  // namespace tw
