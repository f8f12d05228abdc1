#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TWCore/ISODate.hpp"

namespace tw {

// One frame of a running Flutter app that went over its budget, as its VM service reported it.
struct SlowFrame {
  enum class Phase { ui, raster, uiAndRaster };

  std::int64_t number = 0;
  double buildMs = 0;
  double rasterMs = 0;
  double totalMs = 0;
  double budgetMs = 0;
  Phase phase = Phase::ui;
  Instant receivedAt{};

  bool operator==(const SlowFrame&) const = default;
};

std::string toString(SlowFrame::Phase phase);
// Exact, case-sensitive raw text ("ui", "raster", "ui+raster"); anything else gives nothing.
std::optional<SlowFrame::Phase> slowFramePhaseFromString(std::string_view text);

// One event of a job.
struct JobEvent {
  // Where a log line came from. Raw texts "stdout", "stderr", "meta" (the enumerators avoid the
  // C library's stdout/stderr macros).
  enum class Stream { stdOut, stdErr, meta };

  struct Log {
    Stream stream = Stream::meta;
    std::string line;
    Instant ts{};
    bool operator==(const Log&) const = default;
  };
  struct Status {
    std::string phase;
    std::optional<std::int32_t> pid;
    std::optional<std::int64_t> attempt;
    std::map<std::string, std::string> detail;
    bool operator==(const Status&) const = default;
  };
  struct Progress {
    double percent = 0;
    std::string step;
    bool operator==(const Progress&) const = default;
  };
  struct Frame {
    SlowFrame frame;
    bool operator==(const Frame&) const = default;
  };
  struct Token {
    std::string token;
    bool operator==(const Token&) const = default;
  };
  struct Done {
    std::int32_t exitCode = 0;
    bool operator==(const Done&) const = default;
  };
  struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
  };

  using Case = std::variant<Log, Status, Progress, Frame, Token, Done, Error>;
  Case value;

  static JobEvent log(Stream stream, std::string line, Instant ts = std::chrono::system_clock::now()) {
    return {Log{stream, std::move(line), ts}};
  }
  static JobEvent status(std::string phase, std::optional<std::int32_t> pid = std::nullopt,
                         std::optional<std::int64_t> attempt = std::nullopt,
                         std::map<std::string, std::string> detail = {}) {
    return {Status{std::move(phase), pid, attempt, std::move(detail)}};
  }
  static JobEvent progress(double percent, std::string step) { return {Progress{percent, std::move(step)}}; }
  static JobEvent frame(SlowFrame frame) { return {Frame{frame}}; }
  static JobEvent token(std::string token) { return {Token{std::move(token)}}; }
  static JobEvent done(std::int32_t exitCode) { return {Done{exitCode}}; }
  static JobEvent error(std::string message) { return {Error{std::move(message)}}; }

  template <class C>
  const C* as() const {
    return std::get_if<C>(&value);
  }

  // `done` and `error` end their job.
  bool isTerminal() const {
    return std::holds_alternative<Done>(value) || std::holds_alternative<Error>(value);
  }

  bool operator==(const JobEvent&) const = default;
};

std::string toString(JobEvent::Stream stream);
std::optional<JobEvent::Stream> jobEventStreamFromString(std::string_view text);

// An event as the job manager numbers and delivers it; sequence numbers start at 1 per job.
struct JobEnvelope {
  std::string jobID;
  JobEvent event;
  std::int64_t seq = 0;
  bool operator==(const JobEnvelope&) const = default;
};

// The identity of a job. A summary is identified by its `id`; equality compares every field.
struct JobSummary {
  std::string id;  // 12 lower-case hexadecimal characters
  std::string kind;
  Instant createdAt{};
  std::map<std::string, std::string> meta;  // the creator's pairs plus "origin"
  bool operator==(const JobSummary&) const = default;
};

// How a finished job ended.
struct JobOutcome {
  JobSummary summary;
  Instant finishedAt{};
  std::optional<std::int32_t> exitCode;
  std::optional<std::string> errorMessage;
  std::int64_t lastSeq = 0;
  bool evicted = false;
  std::vector<std::string> errorTail;  // up to 12 lines, oldest first; empty on success
  bool operator==(const JobOutcome&) const = default;
};

}  // namespace tw
