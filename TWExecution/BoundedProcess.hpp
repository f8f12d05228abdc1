#pragma once
#include <cstdint>
#include <cstddef>
#include <exception>
#include <limits>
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
    std::string stdoutData;  // raw bytes, up to the cap the caller chose
    std::string stderrData;
    bool timedOut = false;              // still running at the deadline; SIGTERM, grace, SIGKILL
    bool lingeringDescendants = false;  // exited, but its pipes were held open at the deadline
    bool operator==(const Result&) const = default;
  };

  struct SpawnError : std::exception {
    explicit SpawnError(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
    bool operator==(const SpawnError& other) const { return message == other.message; }
    std::string message;
  };

  // `argv[0]` must be an absolute path (also argument zero); `environment` is the child's whole
  // environment; the time bounds are seconds, finite and non-negative. Each stream keeps at most
  // `maxStreamBytes`; the rest is read and dropped.
  static Result run(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                    const std::map<std::string, std::string>& environment, double timeout,
                    double terminateGrace = 0.25, double drainGrace = 1.0,
                    std::size_t maxStreamBytes = std::numeric_limits<std::size_t>::max());
};

}  // namespace tw
