#include "TWCore/CrashHandler.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

namespace tw {

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::size_t signalCount = sizeof fatalSignals / sizeof fatalSignals[0];
constexpr std::size_t maxFrames = 64;

// Everything the handler reads, fixed at install time.
struct Prepared {
  char reportPrefix[PATH_MAX] = {};  // "<directory>/<process>-"
  char processName[64] = {};
  char executablePath[PATH_MAX] = {};
  char osVersion[256] = {};
};

Prepared prepared;
struct sigaction previous[signalCount];
bool installed = false;
std::mutex installMutex;
std::atomic_flag handling = ATOMIC_FLAG_INIT;
alignas(16) char alternateStack[64 * 1024];

// ---- Async-signal-safe formatting into a fixed buffer ----

class Writer {
 public:
  void text(const char* s) {
    while (*s && used_ < sizeof buffer_) buffer_[used_++] = *s++;
  }
  void number(std::uint64_t value, int minDigits = 1) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0 && n < 24);
    while (n < minDigits && n < 24) digits[n++] = '0';
    while (n > 0 && used_ < sizeof buffer_) buffer_[used_++] = digits[--n];
  }
  void hex(std::uintptr_t value) {
    text("0x");
    for (int shift = static_cast<int>(sizeof value * 8) - 4; shift >= 0; shift -= 4) {
      char c = "0123456789abcdef"[(value >> shift) & 0xF];
      if (used_ < sizeof buffer_) buffer_[used_++] = c;
    }
  }
  const char* data() const { return buffer_; }
  std::size_t size() const { return used_; }
  // As a C string (for a path).
  const char* terminated() {
    if (used_ >= sizeof buffer_) used_ = sizeof buffer_ - 1;
    buffer_[used_] = '\0';
    return buffer_;
  }

 private:
  char buffer_[PATH_MAX + 512];
  std::size_t used_ = 0;
};

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

struct CivilTime {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
};

// Days since 1970-01-01 to a Gregorian date (H. Hinnant's algorithm): gmtime is not safe here.
CivilTime civilFromEpoch(std::int64_t seconds) {
  std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  std::int64_t rest = seconds - days * 86400;
  days += 719468;
  std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  auto doe = static_cast<unsigned>(days - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  return {y, m, d, static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest % 3600 / 60),
          static_cast<unsigned>(rest % 60)};
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV (Segmentation fault)";
    case SIGBUS: return "SIGBUS (Bus error)";
    case SIGILL: return "SIGILL (Illegal instruction)";
    case SIGFPE: return "SIGFPE (Floating-point exception)";
    case SIGABRT: return "SIGABRT (Abort)";
    case SIGTRAP: return "SIGTRAP (Trace/breakpoint trap)";
    case SIGSYS: return "SIGSYS (Bad system call)";
  }
  return "fatal signal";
}

void writeReport(int signal, const siginfo_t* info) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  CivilTime t = civilFromEpoch(now.tv_sec);
  pid_t pid = getpid();

  Writer path;
  path.text(prepared.reportPrefix);
  path.number(static_cast<std::uint64_t>(t.year), 4);
  path.text("-");
  path.number(t.month, 2);
  path.text("-");
  path.number(t.day, 2);
  path.text("-");
  path.number(t.hour, 2);
  path.number(t.minute, 2);
  path.number(t.second, 2);
  path.text("-");
  path.number(static_cast<std::uint64_t>(pid));
  path.text(".crash");
  int fd = ::open(path.terminated(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return;

  Writer head;
  head.text("Process:         ");
  head.text(prepared.processName);
  head.text(" [");
  head.number(static_cast<std::uint64_t>(pid));
  head.text("]\nPath:            ");
  head.text(prepared.executablePath);
  head.text("\nVersion:         " TW_VERSION "\nOS Version:      ");
  head.text(prepared.osVersion);
  head.text("\nDate/Time:       ");
  head.number(static_cast<std::uint64_t>(t.year), 4);
  head.text("-");
  head.number(t.month, 2);
  head.text("-");
  head.number(t.day, 2);
  head.text(" ");
  head.number(t.hour, 2);
  head.text(":");
  head.number(t.minute, 2);
  head.text(":");
  head.number(t.second, 2);
  head.text(" +0000\nException Type:  ");
  head.text(signalName(signal));
  head.text("\nException Codes: code ");
  head.number(static_cast<std::uint64_t>(static_cast<std::uint32_t>(info ? info->si_code : 0)));
  head.text(", address ");
  head.hex(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr));
  head.text("\nCrashed Thread:  ");
  head.number(static_cast<std::uint64_t>(syscall(SYS_gettid)));
  head.text("\n\nBacktrace:\n");
  writeAll(fd, head.data(), head.size());

  void* frames[maxFrames];
  int count = backtrace(frames, static_cast<int>(maxFrames));
  if (count > 0) backtrace_symbols_fd(frames, count, fd);
  fsync(fd);
  close(fd);
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
  if (!handling.test_and_set()) {
    int savedErrno = errno;
    writeReport(signal, info);
    errno = savedErrno;
  } else {
    // Another thread is writing the report and will end the process.
    for (;;) pause();
  }
  // Default course: the re-raised signal (blocked while we are in here) ends the process as soon
  // as the handler returns; a hardware fault would also simply fault again.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void copyText(char* target, std::size_t capacity, std::string_view text) {
  std::size_t n = std::min(capacity - 1, text.size());
  std::memcpy(target, text.data(), n);
  target[n] = '\0';
}

}  // namespace

bool CrashHandler::install(const std::filesystem::path& directory, std::string_view processName) {
  std::lock_guard lock(installMutex);
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec || !std::filesystem::is_directory(directory, ec)) return false;
  ::chmod(directory.c_str(), 0700);

  std::string prefix = (directory / std::string(processName)).string() + "-";
  if (prefix.size() + 64 >= sizeof prepared.reportPrefix) return false;

  // Block the signals while the shared text changes under a live handler.
  sigset_t blocked, old;
  sigemptyset(&blocked);
  for (int signal : fatalSignals) sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, &old);
  copyText(prepared.reportPrefix, sizeof prepared.reportPrefix, prefix);
  copyText(prepared.processName, sizeof prepared.processName, processName);
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  copyText(prepared.executablePath, sizeof prepared.executablePath, n > 0 ? std::string_view(exe, n) : "unknown");
  struct utsname system {};
  if (::uname(&system) == 0) {
    std::string os = std::string(system.sysname) + " " + system.release + " " + system.machine;
    copyText(prepared.osVersion, sizeof prepared.osVersion, os);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);

  // The first backtrace() loads its unwinder, which is not safe inside a signal handler.
  void* warm[4];
  backtrace(warm, 4);

  // Room to run on when the crash is a stack overflow of this (the main) thread.
  stack_t stack {};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);

  if (!installed) {
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fatal signal on the crashing thread is then forced to its default at once, rather
    // than re-entering the handler.
    sigemptyset(&action.sa_mask);
    for (int signal : fatalSignals) sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < signalCount; ++i) sigaction(fatalSignals[i], &action, &previous[i]);
    installed = true;
  }
  return true;
}

void CrashHandler::uninstall() {
  std::lock_guard lock(installMutex);
  if (!installed) return;
  for (std::size_t i = 0; i < signalCount; ++i) sigaction(fatalSignals[i], &previous[i], nullptr);
  installed = false;
}

bool CrashHandler::isInstalled() {
  std::lock_guard lock(installMutex);
  return installed;
}

}  // namespace tw
