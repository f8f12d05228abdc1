#pragma once
// What the conversation composer offers for its draft: the slash-command suggestions, the
// placeholder, the footer hints, the model and the cost. Pure.
#include <optional>
#include <string>
#include <vector>

#include "TWExecution/AgentSession.hpp"

namespace tw::ComposerText {

constexpr std::size_t maxSuggestions = 8;

// Prefix matches first, then names that merely contain the query; at most eight. Empty unless
// the draft starts with "/" and holds no whitespace at all.
std::vector<AgentSlashCommand> slashSuggestions(const std::string& draft, const std::vector<AgentSlashCommand>& commands);
// "/name " : the trailing space closes the list.
std::string applySlashCommand(const std::string& name);
std::string placeholder(bool isPortfolio, const std::string& commandLabel, const std::string& displayName);
std::string hint(bool turnRuns);
std::string sendHelp(bool turnRuns);
// The meta's model, else the session status's model.
std::optional<std::string> modelName(const AgentTranscriptMeta& meta, const std::optional<AgentSessionStatus>& status);
// "$12.50"; none for no cost or a cost of 0.
std::optional<std::string> costText(std::optional<double> costUSD);
bool canSend(const std::string& draft, const std::vector<std::string>& attachments);
// Whether the text holds any whitespace character (ASCII or Unicode spaces and line breaks).
bool hasWhitespace(const std::string& text);
std::string trimmed(const std::string& text);

}  // namespace tw::ComposerText
