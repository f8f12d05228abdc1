#pragma once
// The children this process started that must not outlive it. Quitting ends each one still
// running, so no child that ignores SIGTERM (a flutter run, an adb server) stays behind.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace tw {

class LiveChildren {
 public:
  using Clock = std::chrono::steady_clock;
  // A child that leads a process group (or a session) is ended with its whole group; one that
  // stays in the application's group, by its pid alone.
  enum class Reach { group, pidOnly };

  // The list every child spawned through the spawn layer is recorded in.
  static LiveChildren& shared();

  // Records a child just started. Children already reaped are dropped from the list here.
  void record(pid_t pid, Reach reach);
  // The recorded children not yet reaped.
  std::vector<pid_t> recorded();
  // SIGTERM to every recorded child (its group, where it leads one), a wait until each has
  // exited or `killAt` has come, then SIGKILL to what is left. Returns how many were killed.
  std::size_t endAll(Clock::time_point killAt);

 private:
  // A child is known by its pid and its start time, so that a pid reused by someone else's
  // process is never signalled. No descriptor is held for it.
  struct Entry {
    pid_t pid;
    unsigned long long startTime;
    Reach reach;
  };
  static bool isUnreaped(const Entry& entry);
  static bool hasExited(const Entry& entry);
  static void signal(const Entry& entry, int signal);
  void dropReaped();

  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace tw
