#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "TWCore/ISODate.hpp"
#include "TWExecution/JobEvent.hpp"

namespace tw {

// One line of a console (the Run tab, the job log, the deploy log), made from one job event.
struct ConsoleLine {
  // The first three follow JobEvent::Stream, in the same order.
  enum class Kind { stdOut, stdErr, meta, status, progress, jank, done, error };

  std::int64_t id = 0;
  Kind kind = Kind::meta;
  std::string text;
  std::optional<Instant> ts;  // only log and jank lines carry one

  // The line an event shows as, with the given id; none for an event that shows nothing (a token).
  static std::optional<ConsoleLine> fromEvent(const JobEvent& event, std::int64_t id);

  // A line the app itself printed: a log line with its time stamp.
  bool isAppLog() const { return (kind == Kind::stdOut || kind == Kind::stdErr || kind == Kind::meta) && ts.has_value(); }

  bool operator==(const ConsoleLine&) const = default;
};

// The id the next handled job event takes; every console shares it, so ids grow in arrival order
// across consoles. An event that shows no line still takes one. GUI thread only.
extern std::int64_t nextConsoleLineID;

// A closed range of time stamps (both ends included).
struct ConsoleTimeWindow {
  Instant lower{};
  Instant upper{};
  bool contains(Instant t) const { return lower <= t && t <= upper; }
  bool operator==(const ConsoleTimeWindow&) const = default;
};

}  // namespace tw
