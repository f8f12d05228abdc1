#include "Tidewell/Window/Screens/Agents/ConversationRowText.hpp"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/TextGraphemes.hpp"

namespace tw::ConversationRowText {

using Category = AgentToolCall::Category;
using Status = AgentToolCall::Status;

bool isLong(const std::string& text) {
  if (std::count(text.begin(), text.end(), '\n') > 8) return true;
  // Characters as people count them; fewer bytes than 601 can never make 601 of them.
  return text.size() > 600 && splitGraphemes(text, false).size() > 600;
}

std::string authorLabel(AgentUserMessage::Origin origin) {
  switch (origin) {
    case AgentUserMessage::Origin::human: return localized("You");
    case AgentUserMessage::Origin::injected: return localized("Sent by Tidewell");
    case AgentUserMessage::Origin::cli: return localized("Added by the CLI");
  }
  return localized("You");
}

const char* symbolName(Category category) {
  switch (category) {
    case Category::command: return "terminal";
    case Category::read: return "doc.text";
    case Category::edit: return "pencil";
    case Category::write: return "doc.badge.plus";
    case Category::search: return "magnifyingglass";
    case Category::web: return "globe";
    case Category::mcp: return "puzzlepiece.extension";
    case Category::task: return "person.2";
    case Category::todo: return "checklist";
    case Category::question: return "questionmark.bubble";
    case Category::plan: return "list.bullet.rectangle";
    case Category::other: return "wrench.and.screwdriver";
  }
  return "wrench.and.screwdriver";
}

std::string verb(const AgentToolCall& call) {
  switch (call.category) {
    case Category::command: return localized("Ran");
    case Category::read: return localized("Read");
    case Category::edit: return localized("Edited");
    case Category::write: return localized("Wrote");
    case Category::search: return localized("Searched");
    case Category::web: return localized("Fetched");
    case Category::mcp: return localized("Called");
    case Category::task: return localized("Agent");
    case Category::todo:
    case Category::plan: return localized("Plan");
    case Category::question: return localized("Asked");
    case Category::other: return call.name;
  }
  return call.name;
}

std::string statusText(Status status) {
  switch (status) {
    case Status::pending: return localized("pending");
    case Status::running: return localized("running");
    case Status::awaitingApproval: return localized("waiting for your permission");
    case Status::completed: return localized("completed");
    case Status::failed: return localized("failed");
    case Status::declined: return localized("declined");
  }
  return {};
}

bool expandable(const AgentToolCall& call) { return call.detail || call.output || !call.diffs.empty(); }

std::optional<std::string> badge(const AgentToolCall& call) {
  if (call.exitCode && *call.exitCode != 0) return localizedFormat("exit %lld", {static_cast<long long>(*call.exitCode)});
  if ((call.category == Category::edit || call.category == Category::write) && !call.diffs.empty()) {
    long long added = 0;
    long long removed = 0;
    std::stringstream lines(call.diffs.front().diff);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      if (line[0] == '+') ++added;
      if (line[0] == '-') ++removed;
    }
    return "+" + std::to_string(added) + " \u2212" + std::to_string(removed);
  }
  if (call.category == Category::read && call.output && call.status == Status::completed) return *call.output;
  return std::nullopt;
}

std::string turnSummaryText(const AgentTurnSummary& summary) {
  std::string text = localized("Done");
  char part[48];
  if (summary.durationMs) {
    if (*summary.durationMs < 1000) {
      text += " · " + std::to_string(*summary.durationMs) + " ms";
    } else {
      std::snprintf(part, sizeof part, "%.1f s", static_cast<double>(*summary.durationMs) / 1000.0);
      text += std::string(" · ") + part;
    }
  }
  if (summary.costUSD && *summary.costUSD > 0) {
    std::snprintf(part, sizeof part, "$%.3f", *summary.costUSD);
    text += std::string(" · ") + part;
  }
  return text;
}

std::string elapsedText(double seconds) {
  const long long whole = seconds < 0 ? 0 : static_cast<long long>(seconds);
  char text[48];
  if (whole <= 59) return std::to_string(whole) + "s";
  if (whole <= 3599) {
    std::snprintf(text, sizeof text, "%lldm %02llds", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lldh %02lldm", whole / 3600, (whole % 3600) / 60);
  }
  return text;
}

}  // namespace tw::ConversationRowText
