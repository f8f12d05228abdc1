#pragma once
#include <sys/types.h>

#include <functional>
#include <memory>

#include "TWExecution/ChildSpawn.hpp"
#include "TWExecution/ProcessRunner.hpp"

namespace tw {

// Follows one started child on a thread of its own: both output pipes become redacted lines on
// `lines` (closed once the stream is finished), and the child is reaped through its pidfd. `onExit`
// gets the raw wait status (0x7f00 when none could be collected); then the stream's forced close is
// armed, so descendants holding the pipes cannot keep it open for more than 3 seconds.
struct ChildWatch {
  ChildWatch() = delete;
  static void start(pid_t pid, UniqueFd stdoutRead, UniqueFd stderrRead, std::shared_ptr<UniqueFd> pidfd,
                    bool redact, std::shared_ptr<ProcessRunner::LineChannel> lines,
                    std::function<void(int status)> onExit);
};

}  // namespace tw
