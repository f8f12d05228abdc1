#pragma once
// The words and signs of a structured agent conversation's rows: author lines, tool verbs and
// symbols, status texts, the header badge, the turn summary and the working time. Pure.
#include <optional>
#include <string>

#include "TWExecution/AgentTranscript.hpp"

namespace tw::ConversationRowText {

// More than 600 characters, or more than 8 line feeds.
bool isLong(const std::string& text);
std::string authorLabel(AgentUserMessage::Origin origin);
const char* symbolName(AgentToolCall::Category category);
std::string verb(const AgentToolCall& call);
std::string statusText(AgentToolCall::Status status);
bool expandable(const AgentToolCall& call);
// "exit 2", "+3 −1", a read's line count, or none.
std::optional<std::string> badge(const AgentToolCall& call);
// "Done · 12.4 s · $0.032".
std::string turnSummaryText(const AgentTurnSummary& summary);
// "42s", "5m 07s", "1h 05m".
std::string elapsedText(double seconds);

}  // namespace tw::ConversationRowText
