#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// Runs one outside tool to completion in a process group of its own, with a deadline, and returns
// everything it wrote. Blocks the calling thread until the child has been reaped.
class BoundedProcess {
 public:
  struct Result {
    std::int32_t processID = 0;
    // 0-255 for a normal exit, the negated signal number for a death by signal, 127 when no status
    // could be collected.
    std::int32_t exitCode = 0;
    std::string stdoutData;  // raw bytes, uncapped
    std::string stderrData;
    bool timedOut = false;              // still running at the deadline; SIGTERM, grace, SIGKILL
    bool lingeringDescendants = false;  // exited, but its pipes were held open at the deadline
    bool outputCapped = false;          // standard output passed the cap; the group was killed
    bool operator==(const Result&) const = default;
  };

  struct SpawnError : std::exception {
    explicit SpawnError(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
    bool operator==(const SpawnError& other) const { return message == other.message; }
    std::string message;
  };

  // `argv[0]` must be an absolute path (also argument zero); `environment` is the child's whole
  // environment; the time bounds are seconds, finite and non-negative. A non-zero `outputCap`
  // keeps at most that many bytes of standard output (the group is killed when it writes more)
  // and the last that many bytes of standard error. `ownSession` starts the child in a session of
  // its own (its group as well), so it has no controlling terminal.
  static Result run(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                    const std::map<std::string, std::string>& environment, double timeout,
                    double terminateGrace = 0.25, double drainGrace = 1.0, std::size_t outputCap = 0,
                    bool ownSession = false);
};

}  // namespace tw
