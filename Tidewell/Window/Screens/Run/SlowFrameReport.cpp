#include "Tidewell/Window/Screens/Run/SlowFrameReport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "TWCore/ISODate.hpp"
#include "TWCore/Localization.hpp"

namespace tw::SlowFrameReport {

namespace {

std::string printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::chrono::nanoseconds milliseconds(double value) {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(value * 1e6)));
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace

std::string shortest(double value) { return printed("%g", value); }
std::string oneDecimal(double value) { return printed("%.1f", value); }

double budgetMs(const std::vector<SlowFrame>& frames, int pickedHz) {
  if (!frames.empty()) return frames.front().budgetMs;
  if (pickedHz < 1) return 16.7;
  return std::round(1000.0 / pickedHz * 10.0) / 10.0;
}

std::string budgetLine(double budget, double worstBuild, double worstRaster) {
  return "budget " + shortest(budget) + "ms · worst build " + oneDecimal(worstBuild) + "ms · raster " +
         oneDecimal(worstRaster) + "ms";
}

std::vector<ConsoleLine> logsNear(Instant at, const std::vector<ConsoleLine>& logs, double window) {
  const Instant lower = at - milliseconds(window);
  const Instant upper = at + milliseconds(window);
  auto from = std::lower_bound(logs.begin(), logs.end(), lower, [](const ConsoleLine& line, Instant bound) {
    return !line.ts || *line.ts < bound;
  });
  std::vector<ConsoleLine> near;
  for (; from != logs.end() && from->ts && *from->ts <= upper; ++from) near.push_back(*from);
  return near;
}

std::string likelyBottleneck(const SlowFrame& frame) {
  const bool build = frame.buildMs > frame.budgetMs;
  const bool raster = frame.rasterMs > frame.budgetMs;
  if (build && raster) return "UI thread + raster/GPU";
  if (build) return "UI thread/build";
  if (raster) return "raster/GPU";
  return toString(frame.phase);
}

std::string reportRow(const SlowFrame& frame) {
  return std::to_string(frame.number) + "\t" + oneDecimal(frame.buildMs) + "\t" + oneDecimal(frame.rasterMs) + "\t" +
         oneDecimal(frame.totalMs) + "\t" + toString(frame.phase);
}

std::string report(const std::vector<SlowFrame>& frames) {
  if (frames.empty()) return "No janky frames captured.";
  double worstBuild = 0;
  double worstRaster = 0;
  for (const auto& frame : frames) {
    worstBuild = std::max(worstBuild, frame.buildMs);
    worstRaster = std::max(worstRaster, frame.rasterMs);
  }
  std::vector<std::string> lines{
      "Flutter slow frames (profile mode, budget " + shortest(frames.front().budgetMs) + "ms) — " +
          std::to_string(frames.size()) + " janky frames",
      "worst build " + oneDecimal(worstBuild) + "ms · worst raster " + oneDecimal(worstRaster) + "ms",
      "frame\tbuild(ms)\traster(ms)\ttotal(ms)\tphase"};
  for (const auto& frame : frames) lines.push_back(reportRow(frame));
  return joined(lines);
}

std::string offsetText(const ConsoleLine& log, Instant at) {
  if (!log.ts) return {};
  const double ms = std::chrono::duration<double, std::milli>(*log.ts - at).count();
  const long long rounded = std::llround(ms);
  if (rounded >= 1) return "+" + std::to_string(rounded) + "ms";
  if (rounded < 0) return std::to_string(rounded) + "ms";
  return "+0ms";
}

std::string handoffSection(const SlowFrame& frame, double window, const std::vector<ConsoleLine>& logs) {
  std::vector<std::string> lines{
      "Frame " + std::to_string(frame.number) + " @ " + ISODate::plain(frame.receivedAt),
      "Likely bottleneck: " + likelyBottleneck(frame),
      "Timings: build " + oneDecimal(frame.buildMs) + "ms, raster " + oneDecimal(frame.rasterMs) + "ms, total " +
          oneDecimal(frame.totalMs) + "ms, budget " + oneDecimal(frame.budgetMs) + "ms, phase " + toString(frame.phase),
      "Related app logs (within +/-" + std::to_string(std::llround(window)) + "ms):"};
  if (logs.empty()) lines.push_back("(no app logs captured in this window)");
  for (const auto& log : logs) {
    std::string tag;
    switch (log.kind) {
      case ConsoleLine::Kind::stdOut: tag = "stdout "; break;
      case ConsoleLine::Kind::stdErr: tag = "stderr "; break;
      case ConsoleLine::Kind::meta: tag = "meta "; break;
      default: break;
    }
    lines.push_back("[" + tag + offsetText(log, frame.receivedAt) + "] " + log.text);
  }
  return joined(lines);
}

std::string handoff(const std::vector<SlowFrame>& frames, const std::vector<ConsoleLine>& appLogs, double headingWindow,
                    double window) {
  if (frames.empty()) return "No janky frames captured.";
  std::vector<std::string> lines{
      "Flutter profile slow-frame handoff",
      "Use the per-frame app logs below to identify what the app was doing when each frame exceeded budget. Log "
      "correlation is based on backend receive time, so treat +/- offsets as approximate.",
      "", report(frames), "", "Per-frame correlated logs"};
  for (const auto& frame : frames) {
    lines.emplace_back();
    lines.push_back(handoffSection(frame, headingWindow, logsNear(frame.receivedAt, appLogs, window)));
  }
  return joined(lines);
}

std::string emptyDetail(double budget, bool live) {
  if (live) return TW_L("Interact with the app — scroll, animate, navigate — to stress the UI thread.", "Slow frames");
  return TW_L("Start a profile run, then exercise the app. Frames over the ", "Slow frames") + shortest(budget) +
         TW_L(" ms budget show up here with their build (UI) and raster (GPU) times.", "Slow frames");
}

}  // namespace tw::SlowFrameReport
