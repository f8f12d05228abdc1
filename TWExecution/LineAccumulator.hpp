#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "TWCore/SecretsRedactor.hpp"
#include "TWExecution/ProcessRunner.hpp"

namespace tw {

// Turns the bytes of one output pipe into text lines: split at line feeds, a trailing carriage
// return removed, invalid UTF-8 replaced by U+FFFD, optionally redacted. An unfinished line never
// holds more than 262,144 bytes: longer runs are cut into pieces without splitting a character.
class LineAccumulator {
 public:
  static constexpr std::size_t maxPendingBytes = 0x40000;

  using Emit = std::function<void(const ProcessRunner::Line&)>;

  LineAccumulator(JobEvent::Stream stream, bool redact, Emit emit)
      : stream_(stream), redact_(redact), emit_(std::move(emit)) {}

  // Adds bytes read from the pipe and emits every line they complete (outside the lock).
  void append(std::string_view bytes);
  // Emits what is left as a last line (end of file, forced close).
  void flush();

 private:
  // Decoded, maybe redacted text; false when the redactor drops the line.
  bool finishLine(std::string_view bytes, bool stripCarriageReturn, std::string& out);

  std::mutex lock_;
  SecretsRedactor::StreamRedactor redactor_;
  std::string buffer_;
  const JobEvent::Stream stream_;
  const bool redact_;
  const Emit emit_;
};

}  // namespace tw
