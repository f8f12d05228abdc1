#include "Tidewell/Window/Kit/ConsoleLine.hpp"

#include <array>
#include <charconv>

namespace tw {

std::int64_t nextConsoleLineID = 0;

namespace {

// One decimal, whatever the locale.
std::string oneDecimal(double value) {
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
  if (error != std::errc{}) return "?";
  return std::string(buffer.data(), end);
}

std::string upperPhase(SlowFrame::Phase phase) {
  std::string text = toString(phase);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

ConsoleLine::Kind lineKind(JobEvent::Stream stream) {
  switch (stream) {
    case JobEvent::Stream::stdOut: return ConsoleLine::Kind::stdOut;
    case JobEvent::Stream::stdErr: return ConsoleLine::Kind::stdErr;
    case JobEvent::Stream::meta: return ConsoleLine::Kind::meta;
  }
  return ConsoleLine::Kind::meta;
}

}  // namespace

std::optional<ConsoleLine> ConsoleLine::fromEvent(const JobEvent& event, std::int64_t id) {
  if (const auto* log = event.as<JobEvent::Log>()) return ConsoleLine{id, lineKind(log->stream), log->line, log->ts};
  if (const auto* status = event.as<JobEvent::Status>()) return ConsoleLine{id, Kind::status, "• " + status->phase, std::nullopt};
  if (const auto* progress = event.as<JobEvent::Progress>()) return ConsoleLine{id, Kind::progress, progress->step, std::nullopt};
  if (const auto* frame = event.as<JobEvent::Frame>()) {
    const SlowFrame& slow = frame->frame;
    std::string text = "⚡ jank · frame " + std::to_string(slow.number) + " · build " + oneDecimal(slow.buildMs) + "ms" +
                       " · raster " + oneDecimal(slow.rasterMs) + "ms" + " · " + upperPhase(slow.phase);
    return ConsoleLine{id, Kind::jank, std::move(text), slow.receivedAt};
  }
  if (const auto* done = event.as<JobEvent::Done>()) {
    return ConsoleLine{id, Kind::done, "✓ done — exit " + std::to_string(done->exitCode), std::nullopt};
  }
  if (const auto* error = event.as<JobEvent::Error>()) return ConsoleLine{id, Kind::error, "✗ error — " + error->message, std::nullopt};
  return std::nullopt;  // a token shows nothing
}

}  // namespace tw
