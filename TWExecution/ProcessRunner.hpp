#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/Channel.hpp"
#include "TWExecution/JobEvent.hpp"

namespace tw {

class ProcessExitBox;
class UniqueFd;

// Starts an interactive outside tool (flutter run, flutter devices, adb start-server ...) that stays
// in the application's process group, with its output as a line stream, its exit status, a
// terminate that escalates to SIGKILL, and optionally a writer for its standard input.
struct ProcessRunner {
  ProcessRunner() = delete;

  // One line of a child's output, without its terminator (shared by every streaming runner).
  struct Line {
    JobEvent::Stream stream = JobEvent::Stream::stdOut;
    std::string text;
    bool operator==(const Line&) const = default;
  };

  using LineChannel = Channel<Line>;

  // A launch failure (missing executable or folder, not executable ...).
  struct LaunchError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // A value: copies share one child.
  struct Handle {
    std::int32_t pid = 0;
    // Standard output and error lines; closes when both pipes end, or 3 s after the child exits.
    std::shared_ptr<LineChannel> lines;
    // Present only when standard input was asked for; writes the text's bytes as they are and
    // ignores write errors.
    std::function<void(std::string_view)> writeStdin;

    // Blocks until the child exits: its exit status, or the (positive) number of the signal that
    // ended it.
    std::int32_t exitCode() const;
    std::optional<std::int32_t> currentExitCode() const;
    // SIGTERM, up to 30 ticks of 100 ms, then SIGKILL; nothing once the child has exited.
    void terminate() const;

    std::shared_ptr<ProcessExitBox> exitBox;
    std::shared_ptr<UniqueFd> pidfd;  // signals never reach a recycled pid
  };

  static constexpr int terminateGraceTicks = 30;
  static constexpr int terminateTickMilliseconds = 100;

  // `executable` is not searched on PATH and is also argument zero. Without `environment` the child
  // inherits this process's environment; with one, that is its whole environment. Without
  // `stdinPipe` standard input is /dev/null. Throws LaunchError.
  static Handle start(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::optional<std::string>& cwd,
                      const std::optional<std::map<std::string, std::string>>& environment, bool redact,
                      bool stdinPipe);
};

}  // namespace tw
