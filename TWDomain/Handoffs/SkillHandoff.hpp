#pragma once
// Waiting for a skill's result: a driver that prepares a prompt, hands it to the agent and polls a
// caller's probe until it answers, a time limit passes or the wait is cancelled; and a watcher
// that waits for one marker file. Both measure time on a clock that counts while the machine
// sleeps, since a skill can run for many minutes.
#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "TWDomain/Handoffs/CSMarkerStore.hpp"

namespace tw {

// The clock and the sleep of the waits; tests pass a fake that advances when asked to sleep.
struct HandoffClock {
  using Duration = std::chrono::nanoseconds;
  std::function<Duration()> now;
  // Sleeps the span; false when the stop token ended it early.
  std::function<bool(Duration, std::stop_token)> sleep;
  // CLOCK_BOOTTIME and a sleep that a stop request wakes.
  static HandoffClock boot();
};

namespace SkillHandoff {

enum class Phase { preparing, injecting, waiting };

template <class Value>
struct Outcome {
  enum class Kind { finished, failed, skillMissing, timedOut, cancelled };
  Kind kind = Kind::cancelled;
  std::optional<Value> value;  // finished
  std::string message;         // failed
};

struct Policy {
  std::chrono::nanoseconds pollInterval = std::chrono::milliseconds(1500);
  std::optional<std::chrono::nanoseconds> timeout;
};

template <class Value>
struct Deps {
  std::function<std::optional<std::string>()> prepare;  // none: the skill is missing; may throw
  std::function<void(const std::string&)> inject;
  std::function<std::optional<Value>()> poll;
};

template <class Value>
Outcome<Value> run(const Deps<Value>& deps, const Policy& policy, const std::function<void(Phase)>& onPhase,
                   std::stop_token stop = {}, const HandoffClock& clock = HandoffClock::boot()) {
  using O = Outcome<Value>;
  onPhase(Phase::preparing);
  std::optional<std::string> prompt;
  try {
    prompt = deps.prepare();
  } catch (const std::exception& error) {
    return O{O::Kind::failed, std::nullopt, error.what()};
  }
  if (!prompt) return O{O::Kind::skillMissing, std::nullopt, {}};
  if (stop.stop_requested()) return O{};
  onPhase(Phase::injecting);
  deps.inject(*prompt);
  onPhase(Phase::waiting);
  const auto start = clock.now();
  while (true) {
    if (stop.stop_requested()) return O{};
    if (auto value = deps.poll()) return O{O::Kind::finished, std::move(value), {}};
    auto pause = policy.pollInterval;
    if (policy.timeout) {
      const auto left = start + *policy.timeout - clock.now();
      if (left <= std::chrono::nanoseconds::zero()) return O{O::Kind::timedOut, std::nullopt, {}};
      pause = std::min(left, pause);
    }
    if (!clock.sleep(pause, stop) || stop.stop_requested()) return O{};
  }
}

}  // namespace SkillHandoff

namespace DoneMarkerWatcher {

inline constexpr std::chrono::seconds defaultInterval{2};

// True when the file exists within the time limit; false on time-out and on cancellation.
bool waitForFile(const std::filesystem::path& file, std::chrono::nanoseconds timeout,
                 std::chrono::nanoseconds interval = defaultInterval, std::stop_token stop = {},
                 const HandoffClock& clock = HandoffClock::boot());
// Waits for the kind's "latest.done"; false at once when its folder is not inside the project.
bool wait(const CSMarkerStore& store, CSMarkerKind kind, std::chrono::nanoseconds timeout,
          std::chrono::nanoseconds interval = defaultInterval, std::stop_token stop = {},
          const HandoffClock& clock = HandoffClock::boot());

}  // namespace DoneMarkerWatcher
}  // namespace tw
