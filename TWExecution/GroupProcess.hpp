#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/Channel.hpp"
#include "TWExecution/ProcessExitBox.hpp"
#include "TWExecution/ProcessRunner.hpp"

namespace tw {

// Starts a long-running outside tool (a fastlane lane, the dSYM upload tool ...) as the leader of a
// process group of its own, with no deadline: the caller stops it through GroupKill with the pid.
class GroupProcess {
 public:
  struct SpawnError : std::exception {
    explicit SpawnError(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
    bool operator==(const SpawnError& other) const { return message == other.message; }
    std::string message;
  };

  // A value: copies share the stream, the exit box and the child.
  struct Handle {
    std::int32_t pid = 0;  // also the process-group id
    // Every line of standard output and error; closes when both pipes end, or 3 s after the exit.
    std::shared_ptr<ProcessRunner::LineChannel> lines;
    std::shared_ptr<ProcessExitBox> exitBox;

    // Blocks until the child is reaped: the exit status, the negated signal number, or 127.
    std::int32_t exitCode() const { return exitBox->value(); }
    std::optional<std::int32_t> currentExitCode() const { return exitBox->current(); }
  };

  // `argv[0]` is the executable's path and argument zero; `environment` is the child's whole
  // environment; the child starts in `cwd`. Returns once the child runs and its readers are in
  // place.
  static Handle spawn(const std::vector<std::string>& argv, const std::string& cwd,
                      const std::map<std::string, std::string>& environment, bool redact);

  // Forwards the handle's lines and ends at the latest `grace` after the child's exit was seen,
  // even when descendants still hold the pipes. Dropping the receiver stops the forwarding.
  static ChannelReceiver<ProcessRunner::Line> lines(const Handle& handle,
                                                    std::chrono::milliseconds grace = std::chrono::seconds(10));
};

}  // namespace tw
