// A session's output, its exit, and stopping its child.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "TWCore/TextTrim.hpp"
#include "TWExecution/AgentSessionCore.hpp"
#include "TWExecution/ChildSpawn.hpp"
#include "TWExecution/GroupKill.hpp"
#include "TWExecution/TerminalCapture.hpp"

namespace tw {

namespace {

constexpr std::size_t scrollbackTrimThreshold = 327680;
constexpr double drainAfterExitSeconds = 2;

std::optional<std::int32_t> exitCodeOfStatus(int status) {
  int signal = status & 0x7f;
  if (signal != 0) return -signal;
  return (status >> 8) & 0xff;
}

std::optional<std::int32_t> reapNow(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
  return exitCodeOfStatus(status);
}

std::optional<std::int32_t> reapBlocking(pid_t pid) {
  int status = 0;
  while (true) {
    pid_t result = ::waitpid(pid, &status, 0);
    if (result == pid) return exitCodeOfStatus(status);
    if (result < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

// Waits until the box holds a code or the time is up, in 50 ms steps.
void waitForExitCode(const ProcessExitBox& box, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline && !box.current())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace

WatchHandle::WatchHandle() : wakeFD(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
WatchHandle::~WatchHandle() {
  if (wakeFD >= 0) ::close(wakeFD);
}
void WatchHandle::cancel() {
  cancelled_.store(true);
  std::uint64_t one = 1;
  if (wakeFD >= 0) [[maybe_unused]] auto written = ::write(wakeFD, &one, sizeof one);
}

void AgentSessionRegistry::Core::startReader(const SlotPtr& slot) {
  int fd = slot->masterFD;
  auto handle = std::make_shared<WatchHandle>();
  auto generation = ++slot->readerGeneration;
  slot->readerSource = handle;
  std::string appID = slot->appID;
  launch([this, fd, handle, generation, appID] {
    std::string buffer(readChunkBytes, '\0');
    bool eof = false;
    while (!eof && !handle->cancelled()) {
      pollfd watched[2] = {{fd, POLLIN, 0}, {handle->wakeFD, POLLIN, 0}};
      if (::poll(watched, 2, -1) < 0) {
        if (errno == EINTR) continue;
        eof = true;
      }
      if (handle->cancelled()) break;
      std::vector<std::string> chunks;
      while (!eof) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
          chunks.emplace_back(buffer.data(), static_cast<std::size_t>(n));
          if (static_cast<std::size_t>(n) < buffer.size()) break;
          continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
        eof = true;  // end of file, or a read error
      }
      if (chunks.empty() && !eof) continue;
      std::lock_guard lock(mutex);
      handleReaderEvent(appID, generation, std::move(chunks), eof);
    }
    ::close(fd);
  });
}

void AgentSessionRegistry::Core::handleReaderEvent(const std::string& appID, std::uint64_t generation,
                                                   std::vector<std::string> chunks, bool eof) {
  auto slot = slotFor(appID);
  if (!slot || slot->readerGeneration != generation || slot->masterFD < 0) return;
  if (slot->wire) {
    for (const auto& chunk : chunks) handleProtocolChunk(*slot, chunk);
    if (!chunks.empty()) slot->lastActive = now();
    flushTranscript(*slot);
    if (eof) {
      releaseIO(*slot);
      reportEndIfNeeded(*slot);
    }
    return;
  }
  for (auto& chunk : chunks) {
    slot->scrollback += chunk;
    if (slot->scrollback.size() > scrollbackTrimThreshold)
      slot->scrollback = slot->scrollback.substr(slot->scrollback.size() - scrollbackLimit);
    slot->lastActive = now();
    broadcast(*slot, TerminalFrame::output(std::move(chunk)));
  }
  if (eof) releaseIO(*slot);
}

void AgentSessionRegistry::Core::handleProtocolChunk(AgentSessionSlot& slot, const std::string& chunk) {
  std::vector<std::string> lines;
  auto dropped = slot.framer.feed(chunk, [&](std::string_view line) { lines.emplace_back(line); });
  if (dropped > 0) log->error("{} app={}: dropped an over-long protocol line", toString(kind), slot.appID);
  auto at = now();
  for (const auto& line : lines) {
    if (!slot.wire) break;
    writeLines(slot, slot.wire->handleLine(line, at));
  }
  if (!slot.wire) return;
  if (auto refused = slot.wire->takeRefusedModelSwitch()) {
    slot.model = refused->runningModel;
    broadcast(slot, TerminalFrame::withStatus(statusOf(slot)));
  }
}

void AgentSessionRegistry::Core::watchExit(const SlotPtr& slot) {
  auto handle = std::make_shared<WatchHandle>();
  slot->exitSource = handle;
  auto box = slot->processExit;
  pid_t pid = slot->pid;
  std::string appID = slot->appID;
  int pidfd = openPidfd(pid);
  launch([this, handle, box, pid, pidfd, appID] {
    if (pidfd >= 0) {
      while (!handle->cancelled()) {
        pollfd watched[2] = {{pidfd, POLLIN, 0}, {handle->wakeFD, POLLIN, 0}};
        int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || watched[0].revents != 0) break;
      }
      ::close(pidfd);
      if (handle->cancelled()) return;
    }
    auto code = reapNow(pid);
    if (!code) code = reapBlocking(pid);
    if (!code) return;
    box->complete(*code);
    std::lock_guard lock(mutex);
    handleExit(appID, pid, *code);
  });
}

void AgentSessionRegistry::Core::handleExit(const std::string& appID, std::int32_t pid, std::int32_t code) {
  auto slot = slotFor(appID);
  if (!slot || slot->pid != pid || slot->exitCode) return;
  slot->exitCode = code;
  slot->liveFD->replace(-1);
  // With the child gone its terminal may close: the reader then drains what is left and ends.
  if (slot->secondaryFD >= 0) ::close(slot->secondaryFD);
  slot->secondaryFD = -1;
  broadcast(*slot, TerminalFrame::withStatus(statusOf(*slot)));
  reportEndIfNeeded(*slot);
  log->info("{} exited app={} code={}", toString(kind), appID, code);
  auto generation = slot->readerGeneration;
  launch([this, appID, generation] {
    if (!sleepFor(drainAfterExitSeconds)) return;
    std::lock_guard lock(mutex);
    finishAfterExit(appID, generation);
  });
}

void AgentSessionRegistry::Core::finishAfterExit(const std::string& appID, std::uint64_t generation) {
  auto slot = slotFor(appID);
  if (!slot || slot->readerGeneration != generation || slot->live()) return;
  releaseIO(*slot);
  reportEndIfNeeded(*slot);
}

void AgentSessionRegistry::Core::reportEndIfNeeded(AgentSessionSlot& slot) {
  if (!slot.wire || slot.endReported || !slot.exitCode || slot.masterFD >= 0) return;
  slot.endReported = true;
  if (slot.terminating)
    slot.wire->processExited(0, std::nullopt, now());
  else
    slot.wire->processExited(*slot.exitCode, slot.stderrLog ? stderrTail(*slot.stderrLog) : std::nullopt, now());
  flushTranscript(slot);
}

void AgentSessionRegistry::Core::terminate(Lock& lock, const SlotPtr& slot) {
  if (slot->pid <= 0 || slot->exitCode) return;
  slot->terminating = true;
  auto box = slot->processExit;
  auto pid = slot->pid;
  std::string appID = slot->appID;
  if (auto code = box->current()) {
    handleExit(appID, pid, *code);
    return;
  }
  auto target = GroupKill::target(pid);
  if (target.kind != GroupKill::Target::Kind::group) return;
  if (::killpg(target.groupID, SIGTERM) != 0 && errno == ESRCH) return;
  lock.unlock();
  waitForExitCode(*box, terminateGrace);
  if (!box->current()) {
    auto again = GroupKill::target(pid);
    if (again.kind == GroupKill::Target::Kind::group) {
      ::killpg(again.groupID, SIGKILL);
      waitForExitCode(*box, terminateGrace);
    }
  }
  lock.lock();
  if (auto code = box->current()) handleExit(appID, pid, *code);
}

std::optional<std::string> AgentSessionRegistry::stderrTail(const std::filesystem::path& log) {
  int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    off_t start = std::max<off_t>(0, info.st_size - 2048);
    bytes.resize(2048);
    ssize_t n = ::pread(fd, bytes.data(), bytes.size(), start);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::close(fd);
  if (bytes.empty()) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    auto newline = bytes.find('\n', start);
    if (newline == std::string::npos) newline = bytes.size();
    if (newline > start) lines.push_back(bytes.substr(start, newline - start));
    start = newline + 1;
  }
  std::string joined;
  std::size_t first = lines.size() > 8 ? lines.size() - 8 : 0;
  for (std::size_t index = first; index < lines.size(); ++index) {
    if (!joined.empty()) joined += '\n';
    joined += lines[index];
  }
  auto trimmed = trimmingWhitespaceAndNewlines(joined);
  if (trimmed.empty()) return std::nullopt;
  return TerminalCapture::stripANSI(trimmed);
}

}  // namespace tw
