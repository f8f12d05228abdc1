#include "Tidewell/Window/Screens/Agents/AgentCallText.hpp"

#include <cstdio>

#include "TWCore/ISODate.hpp"
#include "TWCore/Localization.hpp"

namespace tw::AgentCallText {

std::string formatDurationMs(std::optional<std::int64_t> milliseconds) {
  if (!milliseconds) return "\u2013";
  const long long ms = *milliseconds;
  char text[48];
  if (ms <= 999) return std::to_string(ms) + " ms";
  if (ms < 60000) {
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "%lldm %02llds", ms / 60000, (ms / 1000) % 60);
  }
  return text;
}

std::string formatElapsed(double seconds) {
  const long long whole = seconds < 0 ? 0 : static_cast<long long>(seconds);
  if (whole <= 59) return std::to_string(whole) + "s";
  char text[48];
  std::snprintf(text, sizeof text, "%lldm %02llds", whole / 60, whole % 60);
  return text;
}

std::string formatByteCount(std::int64_t bytes) {
  if (bytes <= 1023) return std::to_string(bytes) + " B";
  char text[48];
  if (bytes < 1048576) {
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  }
  return text;
}

std::string outcomeLabel(std::optional<ToolActivityLog::Outcome> outcome) {
  if (!outcome) return "?";
  return localized(toString(*outcome).c_str());
}

Tone outcomeTone(std::optional<ToolActivityLog::Outcome> outcome) {
  if (!outcome) return Tone::neutral;
  switch (*outcome) {
    case ToolActivityLog::Outcome::ok: return Tone::positive;
    case ToolActivityLog::Outcome::error: return Tone::caution;
    case ToolActivityLog::Outcome::cancelled: return Tone::neutral;
    case ToolActivityLog::Outcome::failed: return Tone::critical;
  }
  return Tone::neutral;
}

std::string outcomeBadge(std::optional<ToolActivityLog::Outcome> outcome) {
  std::string label = outcomeLabel(outcome);
  if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

std::string traitsText(const ToolActivityLog::CallRecord& call) {
  std::string text = call.readOnly ? localized("read-only") : localized("write");
  if (call.destructive) text += ", " + localized("destructive");
  if (call.longPoll) text += ", " + localized("long-poll");
  return text;
}

std::string homeRelativePath(const std::string& path, const std::string& home) {
  if (home.empty() || home == "/") return path;
  if (path == home) return "~";
  if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/') {
    return "~" + path.substr(home.size());
  }
  return path;
}

std::string clientNameAndVersion(const ToolActivityLog::Caller& caller) {
  std::string text = caller.clientName.value_or("");
  if (caller.clientVersion && !caller.clientVersion->empty()) text += " " + *caller.clientVersion;
  return text;
}

std::vector<std::pair<std::string, std::string>> detailLines(const ToolActivityLog::CallRecord& call,
                                                             const std::string& home) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::string arguments;
  for (const auto& key : call.argumentKeys) arguments += (arguments.empty() ? "" : ", ") + key;
  lines.emplace_back(localized("arguments"), arguments.empty() ? localized("(none)") : arguments);
  lines.emplace_back(localized("request"), call.requestID + localized(" on connection #") +
                                               std::to_string(call.connectionID) + localized(" (launch ") +
                                               call.launch + ")");
  if (call.via) lines.emplace_back(localized("via"), *call.via);
  if (call.caller.cwd) lines.emplace_back(localized("cwd"), homeRelativePath(*call.caller.cwd, home));
  if (call.caller.clientName) lines.emplace_back(localized("client"), clientNameAndVersion(call.caller));
  if (call.caller.peerPID) lines.emplace_back(localized("pid"), std::to_string(*call.caller.peerPID));
  if (call.finishedAt) lines.emplace_back(localized("finished"), ISODate::string(*call.finishedAt));
  if (call.resultBytes) {
    std::string result = formatByteCount(*call.resultBytes);
    // The note names the gateway's real cap, in bytes.
    if (call.truncated) result += localized(" (truncated to the 200,000-byte cap)");
    lines.emplace_back(localized("result"), result);
  }
  lines.emplace_back(localized("traits"), traitsText(call));
  return lines;
}

}  // namespace tw::AgentCallText
