#include "TWExecution/LiveChildren.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "TWExecution/ChildSpawn.hpp"

namespace tw {

namespace {

constexpr auto kExitPollInterval = std::chrono::milliseconds(20);

struct ProcessState {
  char state;                     // 'Z' for a zombie: exited, not yet reaped
  unsigned long long startTime;  // clock ticks after boot
};

// From /proc/<pid>/stat: the fields after the command name, which may itself hold spaces and
// parentheses; none once the pid is reaped.
std::optional<ProcessState> processState(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string text = buffer.str();
  const auto nameEnd = text.rfind(')');
  if (!file || nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(nameEnd + 1));
  std::string field;
  ProcessState state{};
  // Field 3 is the state, field 22 the start time.
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 3) state.state = field.empty() ? '?' : field.front();
    if (number == 22) {
      const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), state.startTime);
      if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
      return state;
    }
  }
  return std::nullopt;
}

}  // namespace

LiveChildren& LiveChildren::shared() {
  // Never destroyed: children may still be recorded from threads that outlive static destruction.
  static LiveChildren* children = new LiveChildren();
  return *children;
}

// While the child is running or a zombie, its pid (and so its group id) is still ours.
bool LiveChildren::isUnreaped(const Entry& entry) {
  const auto state = processState(entry.pid);
  return state && state->startTime == entry.startTime;
}

bool LiveChildren::hasExited(const Entry& entry) {
  const auto state = processState(entry.pid);
  return !state || state->startTime != entry.startTime || state->state == 'Z';
}

void LiveChildren::signal(const Entry& entry, int number) {
  if (entry.reach == Reach::group) {
    if (isUnreaped(entry)) ::kill(-entry.pid, number);
    return;
  }
  // The pidfd is checked after it is opened, so it names our child and no later holder of the pid.
  const UniqueFd pidfd(openPidfd(entry.pid));
  if (pidfd.valid() && isUnreaped(entry)) sendSignalThroughPidfd(pidfd.get(), number);
}

void LiveChildren::dropReaped() {
  std::erase_if(entries_, [](const Entry& entry) { return !isUnreaped(entry); });
}

void LiveChildren::record(pid_t pid, Reach reach) {
  const auto state = processState(pid);
  if (!state) return;  // already reaped: nothing left to end
  std::lock_guard lock(mutex_);
  dropReaped();
  entries_.push_back({pid, state->startTime, reach});
}

std::vector<pid_t> LiveChildren::recorded() {
  std::lock_guard lock(mutex_);
  dropReaped();
  std::vector<pid_t> pids;
  for (const Entry& entry : entries_) pids.push_back(entry.pid);
  return pids;
}

std::size_t LiveChildren::endAll(Clock::time_point killAt) {
  std::lock_guard lock(mutex_);
  dropReaped();
  for (const Entry& entry : entries_) signal(entry, SIGTERM);
  auto running = [&] {
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& entry) { return !hasExited(entry); });
  };
  while (running() && Clock::now() < killAt) std::this_thread::sleep_for(kExitPollInterval);
  std::size_t killed = 0;
  for (const Entry& entry : entries_) {
    if (!hasExited(entry)) ++killed;
    // A group leader that has exited may have left the rest of its group running.
    if (!hasExited(entry) || entry.reach == Reach::group) signal(entry, SIGKILL);
  }
  return killed;
}

}  // namespace tw
