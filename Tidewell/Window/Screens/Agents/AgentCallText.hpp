#pragma once
// The texts of the call and connection rows: durations, sizes, outcomes, traits and the details
// of a selected call. Pure; values from records are shown as they are.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWDomain/Gateway/ToolActivityLog.hpp"

namespace tw::AgentCallText {

enum class Tone { positive, caution, critical, neutral };

// The gateway's cap on one tool result.
inline constexpr std::int64_t resultCapBytes = 200000;

std::string formatDurationMs(std::optional<std::int64_t> milliseconds);
std::string formatElapsed(double seconds);
std::string formatByteCount(std::int64_t bytes);
std::string outcomeLabel(std::optional<ToolActivityLog::Outcome> outcome);
Tone outcomeTone(std::optional<ToolActivityLog::Outcome> outcome);
// "Ok", "Error", ... or "?".
std::string outcomeBadge(std::optional<ToolActivityLog::Outcome> outcome);
std::string traitsText(const ToolActivityLog::CallRecord& call);
// "~/x" for a folder under the home folder.
std::string homeRelativePath(const std::string& path, const std::string& home);
// "name version", or the name alone.
std::string clientNameAndVersion(const ToolActivityLog::Caller& caller);
// The labelled lines of a selected call's details, in order.
std::vector<std::pair<std::string, std::string>> detailLines(const ToolActivityLog::CallRecord& call,
                                                             const std::string& home);

}  // namespace tw::AgentCallText
