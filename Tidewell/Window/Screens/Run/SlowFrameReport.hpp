#pragma once
// The texts of the slow-frames panel: the budget line, the tab-separated report and the hand-off
// for a coding agent with the app logs around each frame. Pure.
#include <string>
#include <vector>

#include "TWExecution/JobEvent.hpp"
#include "Tidewell/Window/Kit/ConsoleLine.hpp"

namespace tw::SlowFrameReport {

inline constexpr double windowMs = 150;

// The first frame's budget; else that of the picked rate (16.7 below 1 Hz).
double budgetMs(const std::vector<SlowFrame>& frames, int pickedHz);
// "%g", "%.1f" as printf prints them.
std::string shortest(double value);
std::string oneDecimal(double value);
std::string budgetLine(double budget, double worstBuild, double worstRaster);
// The logs (time-ordered) whose time stamps lie within ±`window` ms of `at`, both ends included.
std::vector<ConsoleLine> logsNear(Instant at, const std::vector<ConsoleLine>& logs, double window = windowMs);
std::string likelyBottleneck(const SlowFrame& frame);
std::string reportRow(const SlowFrame& frame);
std::string report(const std::vector<SlowFrame>& frames);
std::string offsetText(const ConsoleLine& log, Instant at);
std::string handoffSection(const SlowFrame& frame, double window, const std::vector<ConsoleLine>& logs);
std::string handoff(const std::vector<SlowFrame>& frames, const std::vector<ConsoleLine>& appLogs,
                    double headingWindow = windowMs, double window = windowMs);
std::string emptyDetail(double budget, bool live);

}  // namespace tw::SlowFrameReport
